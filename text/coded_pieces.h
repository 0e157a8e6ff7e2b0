// Writing a coded text that may be longer than the door's 255-byte string (the prompt
// texts' module hands over such texts): in pieces that are never cut inside a code.
#pragma once

#include <string_view>

void WriteCodedPieces(std::string_view text, bool lineEnd);
