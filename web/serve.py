#!/usr/bin/env python3
"""Serves the browser build's site (make serve-web) on the loopback address.

Each file goes out as the compressed copy the build put beside it (NAME.br, NAME.gz) when the
browser takes that encoding, with Content-Encoding and Vary saying so. The names of the site's
files do not change when they do, so every answer asks the browser to check back before using
what it keeps (Cache-Control: no-cache), and a file it already has costs a 304 and no body.

    python3 web/serve.py [--port 8080] [--bind 127.0.0.1] SITE

Port 0 takes a free port; the first line printed gives the address.
"""
import argparse
import email.utils
import http.server
import os
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
}
# Best first: the encodings the build makes, as Accept-Encoding names them.
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted(header):
    """The encodings an Accept-Encoding header takes (a zero weight refuses one)."""
    taken = set()
    for item in (header or '').split(','):
        name, _, params = item.strip().partition(';')
        weight = params.strip()
        if weight.startswith('q='):
            try:
                if float(weight[2:]) == 0:
                    continue
            except ValueError:
                continue
        taken.add(name.strip().lower())
    return taken


class SiteHandler(http.server.BaseHTTPRequestHandler):
    site = '.'
    server_version = 'qvz-serve'
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def answer(self, body):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith('/'):
            path += 'index.html'
        name = os.path.normpath(path).lstrip('/')
        file = os.path.join(self.site, name)
        kind = TYPES.get(os.path.splitext(name)[1])
        if name.startswith('..') or kind is None or not os.path.isfile(file):
            self.send_error(404)
            return
        taken = accepted(self.headers.get('Accept-Encoding'))
        encoding, sent = None, file
        for coding, suffix in ENCODINGS:
            if coding in taken and os.path.isfile(file + suffix):
                encoding, sent = coding, file + suffix
                break
        stat = os.stat(sent)
        tag = '"%x-%x%s"' % (stat.st_mtime_ns, stat.st_size, '-' + encoding if encoding else '')
        fresh = tag in [t.strip() for t in (self.headers.get('If-None-Match') or '').split(',')]
        self.send_response(304 if fresh else 200)
        self.send_header('Content-Type', kind)
        self.send_header('Cache-Control', 'no-cache')
        self.send_header('ETag', tag)
        self.send_header('Last-Modified', email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header('Vary', 'Accept-Encoding')
        if encoding:
            self.send_header('Content-Encoding', encoding)
        if fresh:
            self.end_headers()
            return
        self.send_header('Content-Length', str(stat.st_size))
        self.end_headers()
        if body:
            with open(sent, 'rb') as f:
                self.wfile.write(f.read())

    def log_message(self, format, *args):
        if os.environ.get('QVZ_SERVE_LOG'):
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description='Serves the browser build of qvz.')
    parser.add_argument('--port', type=int, default=int(os.environ.get('WEB_PORT', '8080')))
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('site')
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, 'index.html')):
        sys.exit(f'serve.py: no site in {args.site} (make web builds it)')
    SiteHandler.site = os.path.abspath(args.site)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), SiteHandler)
    host, port = server.server_address[:2]
    print(f'qvz in the browser: http://{host}:{port}/ (Ctrl+C stops the server)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()
