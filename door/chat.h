// The sysop's chat (F10): both sides type lines on a cleared screen until the
// sysop presses ESC; the chat's minutes are given back to the caller.
#pragma once

// Runs inside the input call that received F10, with one nested DoorInput per
// line; the caller's screen and answer come back as they were. Only the local
// keyboard ends it (the caller's ESC never reaches the sysop keys).
void SysopChat();
