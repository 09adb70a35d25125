// What the page offers the game's side of the browser back end: the functions of library_qvz.js.
// Strings go as UTF-8 pointer and length; pixel and sample buffers as pointers into the module's
// memory, read before the call returns.
#pragma once

#include <cstdint>

namespace qvz {

// The kinds of the key presses qvz_take_keys hands over, each as (kind, code). The page's script
// gets them, with the scan codes, from here (tools/webkeys).
inline constexpr std::int32_t kWebKeyChar = 0;      // code: a Unicode code point
inline constexpr std::int32_t kWebKeyControl = 1;   // code: a control character (Enter 13, ...)
inline constexpr std::int32_t kWebKeyExtended = 2;  // code: a PC scan code
inline constexpr std::int32_t kWebKeyBreak = 3;     // Ctrl+Break or its second key

// What a run of the page is: a game recorded, a game not recorded (a browser that cannot pack the
// records), or a recording watched.
enum RunKind : std::int32_t { kRunRecorded = 0, kRunPlain = 1, kRunWatch = 2 };

}  // namespace qvz

extern "C" {

// Seconds since local midnight, now.
double qvz_local_time_of_day();
// The machine's steady clock in milliseconds: it stands still while the page is hidden.
double qvz_clock();

// Shows the canvas (the page keeps it hidden until the game sets its graphics mode).
void qvz_open_display();
// Copies the rectangle (x, y, w, h) of the 640 x 480 RGBA picture at `rgba` onto the canvas.
void qvz_present(const std::uint8_t* rgba, int x, int y, int w, int h);

// Whether key presses are waiting; takes up to `max` of them into `out` as (kind, code) pairs
// and answers how many it took.
int qvz_keys_waiting();
int qvz_take_keys(std::int32_t* out, int max);
// Hands the thread to the browser for `ms` milliseconds of qvz_clock or until a key press
// arrives.
void qvz_wait(double ms);
// The game starts or stops reading a typed line (a LineRead, machine/backend.h).
void qvz_reading_line(int what);

// Seconds of sound handed to the browser and not yet played; negative while the page may not
// play sound (before the player's first key press or click, or when the browser has none).
double qvz_audio_ahead();
// Plays mono samples after those handed over before.
void qvz_audio_play(const float* samples, int frames, int rate);

void qvz_terminal(const char* utf8, int length);
// Lays out a page of text as the printer would and opens the browser's print dialog for it.
void qvz_print(const char* utf8, int length);
void qvz_mark(const char* what, int length);
void qvz_ended(int status);

// The setup file's folder in the browser's database: qvz_files_begin takes the other tabs' turn
// lock and brings in what they saved (answers 0, or -1 when the database cannot be reached);
// qvz_files_end stores the one file at the UTF-8 `path` (nothing when `length` is 0) in the
// database and gives the turn back (answers 0 when stored).
int qvz_files_begin();
int qvz_files_end(const char* path, int length);

// What this run of the page is (a RunKind of web_page.h).
int qvz_run_kind();
// Whether the game has kept the thread for a while without a wait: the browser has shown nothing
// since.
int qvz_busy();

// The recordings (web_recordings.h). qvz_recording_read fetches the recording the page watches
// (the UTF-8 `path` names it) and answers its size, -1 when it cannot be read (the reason then
// comes from qvz_recording_reason, which answers its length and copies up to `max` bytes of it)
// or -2 when it is larger than `limit`. qvz_deflate packs and qvz_inflate unpacks (at most
// `expected` bytes) a zlib stream and answer the size of the result, -1 when it fails. Each
// waits for the browser; qvz_stream_take then copies the result to `out`.
double qvz_recording_read(const char* path, int length, double limit);
// The name of the recording the page watches, as qvz_recording_reason answers its reason.
int qvz_watched_name(char* out, int max);
int qvz_recording_reason(char* out, int max);
double qvz_deflate(const std::uint8_t* data, double size);
double qvz_inflate(const std::uint8_t* data, double size, double expected);
void qvz_stream_take(std::uint8_t* out);
// Hands a recording the run made to the page.
void qvz_recording_write(const char* path, int length, const std::uint8_t* data, double size);
// The game is over: the level it reached, its score and how long it lasted in seconds.
void qvz_game_over(int level, int score, double seconds);
}
