// The BBS data files the installation run writes: the protocol, level and time tables
// with the file base (and, in CD mode, the CD import), and the user file.
#pragma once

namespace telkaro {

void WriteBaseTables();
void WriteUserFile();

}  // namespace telkaro
