// One running instance per application and user, and the hand-over of a
// later start's arguments to it.
//
// The first instance holds an exclusive lock on <CODE>.lock and listens on
// the Unix socket <CODE>.sock, both in a 0700 folder of the user's runtime
// folder ($XDG_RUNTIME_DIR/Tollivarne, else /tmp/Tollivarne-<uid>). It
// listens from the check on: a thread accepts hand-overs and queues them
// until the main loop takes them (Platform_NextInstanceRequest), so nothing
// is lost while the program is still starting.
//
// A later start finds the lock held, connects, reads the greeting that
// names the application code, and sends each argument (relative paths made
// absolute against its working folder) as one length-prefixed text with
// its terminator, waiting for each acknowledgement; then it must exit. Every
// step waits at most INSTANCE_TIMEOUT_MS, so a hung first instance never
// holds it up for long. A socket left behind by an instance that died is
// taken over: the lock goes with the process that held it.
//
// The listener refuses peers of another user (SO_PEERCRED), texts that are
// empty, unterminated, hold an inner NUL or are longer than
// INSTANCE_MAX_TEXT bytes; a refused text ends that connection. A
// connection gets INSTANCE_CONNECTION_MS in all.
#pragma once

#include <cstdint>

class string;

// Time one step of a hand-over may take, and a whole connection.
constexpr int32_t INSTANCE_TIMEOUT_MS = 500;
constexpr int32_t INSTANCE_CONNECTION_MS = 2000;
// Bytes of one handed-over text, terminator included.
constexpr int32_t INSTANCE_MAX_TEXT = 16384;
// Texts one connection may hand over, and requests the queue holds.
constexpr int32_t INSTANCE_MAX_TEXTS = 256;
constexpr int32_t INSTANCE_MAX_QUEUED = 1024;

// What a later start asked for.
constexpr int32_t INSTANCE_REQUEST_NONE = 0;
constexpr int32_t INSTANCE_REQUEST_ACTIVATE = 1;  // bring the main window to the front
constexpr int32_t INSTANCE_REQUEST_DOCUMENT = 2;  // open the text (a path)

// Makes this process the one instance of the application `code` (first
// character in the most significant byte) and records the code: 1. Or
// hands arguments 1 .. argc - 1 to the running instance and answers 0: the
// caller must end the program (also when the hand-over failed). When the
// runtime folder cannot be used this process counts as the instance; a
// code of 0 runs too, records nothing and so reads no preferences.
int32_t Platform_CheckSingleInstance(int32_t argc, char** argv, uint32_t code);

// Takes the oldest queued request: INSTANCE_REQUEST_NONE when there is
// none; for INSTANCE_REQUEST_DOCUMENT the text goes into *text (when
// given). Requests come in the order they arrived; a later start's
// activation comes before its documents.
int32_t Platform_NextInstanceRequest(string* text);

// Called from the listener thread after a request was queued, so that a
// sleeping main loop can wake up (null: none).
typedef void (*INSTANCE_NOTIFY)(void* user);
void Platform_SetInstanceNotify(INSTANCE_NOTIFY notify, void* user);

// Stops listening, removes the socket and releases the lock (program exit,
// tests). Queued requests are dropped. The recorded application code stays.
void Platform_EndSingleInstance();

// Turns an argument into the text handed over: a relative path (anything
// that does not begin with '/' or '-') is joined to the working folder.
// Empty arguments give an empty text. 1 when the text is whole in *out;
// 0, with *out empty and the last error set, when *out cannot hold it.
int32_t Platform_MakeAbsoluteArgument(const char* argument, string* out);
