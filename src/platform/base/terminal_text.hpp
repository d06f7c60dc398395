#pragma once
// Text from a host or a service made safe for a terminal: every control
// character and every escape sequence a terminal would act on is shown as
// a visible escape in Go's quoted-literal form ("\x1b", "\r", "\u009b"),
// so a reply can neither retitle the window, write the clipboard, clear the
// screen nor move the cursor. Colour (ESC [ digits and semicolons m), tab
// and line feed pass as they are; so does every other character, valid
// UTF-8 or not.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// What becomes of a carriage return directly before a line feed.
enum class LineEnds {
  // Shown as "\r": a table pads each line of a cell after its end, so even
  // such a carriage return would let the padding overwrite the row.
  kEscape,
  // Passed: in running text it only ends a line, as in the wire form of an
  // HTTP exchange.
  kKeepCrLf,
};

// `text` with each C0 control but tab and line feed, DEL, each C1 control
// (encoded as UTF-8, or as a raw byte 0x80 to 0x9F outside valid UTF-8) and
// each escape character that does not start a colour sequence replaced by
// its visible escape: "\a" "\b" "\f" "\r" "\v" where Go has one, otherwise
// "\x" and two hex digits for a byte and "\u00" and two for a C1 character.
// What follows an escaped escape character is then plain text.
std::string TerminalText(std::string_view text,
                         LineEnds ends = LineEnds::kEscape);

// The length of the colour sequence (ESC [ digits and semicolons m) at the
// start of `text`, or 0 when there is none.
std::size_t ColourSequenceLength(std::string_view text);

}  // namespace base
