#!/usr/bin/env python3
"""Tries a running score server as a player and an admin would (tests/packaging/deb_check.sh):

    python3 scores_probe.py PORT PID RECORDING

waits up to 10 s for /healthz to answer 200 "ok" while process PID lives, submits RECORDING
(POST /api/games) and waits up to 60 s for its check; ends 0 when the game is accepted, else
says why on standard error and ends 1.
"""
import json
import os
import sys
import time
import urllib.error
import urllib.request

port, pid, recording = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
base = f'http://127.0.0.1:{port}'


def fail(message):
    print(f'scores-probe: {message}', file=sys.stderr)
    sys.exit(1)


def get(path):
    with urllib.request.urlopen(base + path, timeout=5) as answer:
        return answer.status, answer.read().decode()


deadline = time.monotonic() + 10
while True:
    try:
        health = get('/healthz')
        break
    except (urllib.error.URLError, ConnectionError):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            fail('the server ended before /healthz answered')
        if time.monotonic() > deadline:
            fail('/healthz did not answer within 10 s')
        time.sleep(0.1)
if health != (200, 'ok'):
    fail(f'/healthz answered {health}')

with open(recording, 'rb') as f:
    request = urllib.request.Request(base + '/api/games?name=deb-check', data=f.read(),
                                     headers={'Content-Type': 'application/octet-stream'})
with urllib.request.urlopen(request, timeout=5) as answer:
    status, body = answer.status, json.loads(answer.read())
if status != 202:
    fail(f'submitting answered {status}: {body}')
deadline = time.monotonic() + 60
while True:
    game = json.loads(get(f'/api/games/{body["id"]}')[1])
    if game.get('state') == 'checked':
        break
    if time.monotonic() > deadline:
        fail(f'the game was not checked within 60 s: {game}')
    time.sleep(0.2)
if game.get('verdict') != 'accepted':
    fail(f'the game was not accepted: {game}')
print(f'scores-probe: /healthz ok; game {body["id"]} checked: accepted, score {game.get("score")}')
