#!/usr/bin/env python3
"""Prints the performance table of make bench: each figure beside its budget.

Usage: report.py FIGURES MICRO-JSON [MACHINE-TXT]
FIGURES holds "name value" lines from the whole-program scripts; a name given several times (one
per run) is shown as the median of its values. MICRO-JSON is Google Benchmark's output with
median aggregates.
"""
import json
import statistics
import sys

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def read_figures(path):
    values = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                values.setdefault(parts[0], []).append(float(parts[1]))
    return {name: statistics.median(v) for name, v in values.items()}, values


def read_micro(path):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}  # the micro-benchmarks failed: their rows show as not measured
    out = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        if "error_occurred" in b and b["error_occurred"]:
            continue
        out[name] = b
    return out


def seconds(bench, which):
    return bench[which] * SCALE[bench.get("time_unit", "ns")]


def main():
    figures, runs = read_figures(sys.argv[1])
    micro = read_micro(sys.argv[2])
    rows = []

    def row(what, value, unit, budget=None, digits=2, note=""):
        if value is None:
            rows.append((what, "not measured", budget_text(budget, unit), "?"))
            return
        verdict = ""
        if budget is not None:
            verdict = "ok" if abs(value) <= budget else "MISSED"
        text = f"{value:.{digits}f} {unit}".strip()
        if note:
            text += f" ({note})"
        rows.append((what, text, budget_text(budget, unit), verdict))

    def budget_text(budget, unit):
        return "" if budget is None else f"≤ {budget:g} {unit}".strip()

    def spread(name):
        v = runs.get(name, [])
        return f"{len(v)} runs, {min(v):.2f}..{max(v):.2f}" if len(v) > 1 else ""

    def fig(name):
        return figures.get(name)

    def micro_time(name, which="cpu_time", unit=1e-3):
        b = micro.get(name)
        return None if b is None else seconds(b, which) / unit

    row("CPU, options menu waiting, 30 s", fig("cpu_menu"), "% of a core", 1, note=spread("cpu_menu"))
    row("CPU, play at speed 10, sound on, 30 s", fig("cpu_play_10"), "% of a core", 3,
        note=spread("cpu_play_10"))
    row("CPU, play at speed 1, sound on, 30 s", fig("cpu_play_1"), "% of a core", 3,
        note=spread("cpu_play_1"))
    row("CPU, options menu waiting, fullscreen 1280 x 800 (sharp scaling), 30 s",
        fig("cpu_menu_full"), "% of a core", 1, note=spread("cpu_menu_full"))
    row("CPU, play at speed 10, fullscreen 1280 x 800 (sharp scaling), 30 s",
        fig("cpu_play_10_full"), "% of a core", 3, note=spread("cpu_play_10_full"))
    row("peak resident memory during play", fig("peak_rss_mb"), "MB", 40, digits=1,
        note=spread("peak_rss_mb"))
    row("start-up to the options menu's first frame", fig("startup_ms"), "ms", 150, digits=1,
        note=f"max {fig('startup_ms_max'):.1f}" if fig("startup_ms_max") else "")
    # The window up beside an emulator's, started the same way under the same server: the
    # budget is DOSBox's own median of the same run.
    dosbox = fig("dosbox_map_ms")
    row("start to the window mapped (bare Xvfb)", fig("window_map_ms"), "ms", dosbox, digits=1,
        note=f"max {fig('window_map_ms_max'):.1f}" if fig("window_map_ms_max") else "")
    row("DOSBox 0.74, start to its window mapped", dosbox, "ms", digits=1,
        note=f"max {fig('dosbox_map_ms_max'):.1f}" if fig("dosbox_map_ms_max") else "")
    row("key to the frame showing the mouse moved, processing, median", fig("processing_ms_median"),
        "ms", 2, digits=3)
    row("key to the frame showing the mouse moved, processing, 99th percentile",
        fig("processing_ms_p99"), "ms", 5, digits=3)
    row("key to the frame showing the mouse moved, all told, median", fig("key_to_moved_ms_median"),
        "ms", None, digits=1, note="the move waits for the end of the running pacing wait")
    row("key to the frame showing the mouse moved, all told, 99th percentile",
        fig("key_to_moved_ms_p99"), "ms", None, digits=1)
    for speed in (1, 5, 10):
        rule = fig(f"speed{speed}_turn_ticks_rule")
        turns = fig(f"speed{speed}_turns")
        label = f"pace at speed {speed}: {rule:g} ticks a turn" if rule else f"pace at speed {speed}"
        row(f"{label}, largest turn error over {turns or 0:g} turns",
            fig(f"speed{speed}_turn_error_ticks_max"), "ticks", 1, digits=3)
        row(f"{label}, drift after {turns or 0:g} turns", fig(f"speed{speed}_drift_ticks_end"),
            "ticks", 1, digits=3)
    # The speaker's queue against play (headless, virtual seconds).
    backlog = micro.get("BM_AlarmBacklog/iterations:1")
    counter = lambda b, name: None if b is None or name not in b else b[name]
    limit = counter(backlog, "longest_tune_and_alarm_s")
    row("speaker backlog over 60 s at speed 1, a cat held near the mouse, longest",
        counter(backlog, "backlog_max_s"), "s", limit, digits=2,
        note="" if limit is None else "budget: the longest tune and one alarm")
    row("speaker backlog after those 60 s", counter(backlog, "backlog_end_s"), "s", None, digits=2)
    waits = [micro.get(f"BM_LevelSetUpWait/{speed}/iterations:1") for speed in (1, 5, 10)]
    row("level set-up's wait for the speaker, on an empty queue", counter(waits[0], "setup_wait_empty_s"),
        "s", 0, digits=2)
    row("level set-up's wait, right after the longest trap tune and an alarm",
        counter(waits[0], "setup_wait_after_trap_s"), "s", None, digits=2)
    found = [counter(w, "setup_wait_max_s") for w in waits if counter(w, "setup_wait_max_s") is not None]
    row("level set-up's longest wait in the bot's games at speeds 1, 5, 10 (levels of seconds)",
        max(found) if found else None, "s", None, digits=2)

    # Sound against play: 60 headless games, a cat boxed in every 3 to 10 s (virtual seconds).
    play = micro.get("BM_SoundAgainstPlay/iterations:1")
    games = counter(play, "games")
    label = f"{games or 0:g} games at speeds 1, 5, 10 boxing a cat in every 3 to 10 s"
    row(f"play held up by sound, {label}: total", counter(play, "held_total_s"), "s", 0,
        digits=2, note="" if play is None else
        f"median {play['held_game_median_s']:.2f} s a game, at most {play['held_game_max_s']:.2f} s")
    row("play held up by sound, the longest single hold-up", counter(play, "held_max_s"), "s", 0,
        digits=2)
    heard = lambda what: "" if play is None else \
        f"{play[what + '_heard']:g} of {play[what]:g} heard"
    row("longest delay from a trap or an alarm to its first note", counter(play, "delay_max_s"),
        "s", 2, digits=2, note="" if play is None else
        f"trap tunes: {heard('trap_tunes')}; alarms: {heard('alarms')}")
    row("longest delay from a level set-up to its music's first note",
        counter(play, "setup_delay_max_s"), "s", None, digits=2, note=heard("setups"))

    # A real sound server (pulseaudio, null sink): per thread and the server.
    row("sound server run, the server by itself", fig("pulse_alone_server"), "% of a core", None,
        digits=3, note=spread("pulse_alone_server"))
    for scene, label, budget in (("menu", "options menu waiting", 0.05), ("play_on", "play at speed 1, sound on", None),
                                 ("play_off", "play at speed 1, sound off", None)):
        row(f"sound server run, {label}: the game", fig(f"pulse_{scene}_game"), "% of a core", budget,
            digits=3, note=spread(f"pulse_{scene}_game"))
        for thread in ("main", "audio", "other"):
            row(f"sound server run, {label}: {thread} thread(s)", fig(f"pulse_{scene}_thread_{thread}"),
                "% of a core", None, digits=3)
        row(f"sound server run, {label}: the server", fig(f"pulse_{scene}_server"), "% of a core",
            0.05 if scene == "menu" else None, digits=3, note=spread(f"pulse_{scene}_server"))
    row("onset of sound (queued to first sample rendered), median of the runs' medians",
        fig("onset_ms_median"), "ms", None, digits=1)
    worst = runs.get("onset_ms_max")
    row("onset of sound, worst", max(worst) if worst else None, "ms", 30, digits=1,
        note=f"{sum(runs['onsets']):g} onsets" if runs.get("onsets") else "")

    game = micro.get("BM_WholeGameTenLevels/real_time")
    row("whole scripted game of ten levels, headless", None if game is None
        else seconds(game, "real_time") * 1000, "ms", 1000, digits=1)

    # Figures from earlier work, kept in view.
    row("present of a changed full frame, CPU, scale 1", micro_time("BM_PresentFullFrame/1"), "ms",
        1, digits=3)
    row("present of a changed full frame, CPU, scale 2", micro_time("BM_PresentFullFrame/2"), "ms",
        None, digits=3)
    row("sharp scaling of a changed full frame to 1066 x 800, CPU",
        micro_time("BM_SharpFullFrame/800"), "ms", None, digits=3)
    row("key to its handler, median", fig("key_to_handler_ms_median"), "ms", 1, digits=3)
    row("key to its handler, 99th percentile", fig("key_to_handler_ms_p99"), "ms", None, digits=3)
    for name, label in (("BM_RenderTone/65", "speaker synthesis, 65 Hz tone (the dearest)"),
                        ("BM_RenderGameSounds", "speaker synthesis, the game's tunes and alarm")):
        b = micro.get(name)
        rate = None if b is None else b.get("audio_s_per_cpu_s")
        row(label, None if not rate else 100 / rate, "% of a core", None, digits=3,
            note="" if not rate else f"{rate:.0f}x real time")

    # The hot paths, for the record.
    for name, label, unit, scale in (
        ("BM_PresentTwoCells/1", "present of two changed cells, CPU", "µs", 1e-6),
        ("BM_SharpTwoCells/800", "sharp scaling of two changed cells to 1066 x 800", "µs", 1e-6),
        ("BM_PasteImage/0", "PasteImage of a sprite, overwrite", "ns", 1e-9),
        ("BM_PasteImage/1", "PasteImage of a sprite, xor", "ns", 1e-9),
        ("BM_PrintText", "PrintText of a 47-character menu line", "µs", 1e-6),
        ("BM_CheckSdl", "event check with the SDL back end", "ns", 1e-9),
        ("BM_IsBoxedIn", "IsBoxedIn, all cats of a crowded board", "ns", 1e-9),
        ("BM_ChooseChaseStep", "ChooseChaseStep, all cats of a crowded board", "µs", 1e-6),
        ("BM_CatTurn", "CatTurn, ten cats on a crowded board", "µs", 1e-6),
    ):
        row(label, micro_time(name, unit=scale), unit, None, digits=2)

    if len(sys.argv) > 3:
        with open(sys.argv[3]) as f:
            for line in f:
                print(line.rstrip())
        print()
    width = max(len(r[0]) for r in rows)
    print(f"| {'what':<{width}} | figure | budget | |")
    print(f"|{'-' * (width + 2)}|---|---|---|")
    for what, text, budget, verdict in rows:
        print(f"| {what:<{width}} | {text} | {budget} | {verdict} |")
    missed = [r for r in rows if r[3] in ("MISSED", "?") and r[2]]
    print()
    print("all budgets met" if not missed else f"{len(missed)} budget(s) missed or not measured")


if __name__ == "__main__":
    main()
