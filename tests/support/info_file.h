#pragma once
// Info files for runs of the viewer: QUOR.NFO in a folder of the run's own, of lines each ended
// by CR LF as DOS editors end them, or of any bytes.
//
// Part of the test kit: no test framework here.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Writes folder/QUOR.NFO of lineCount lines: line n (counted from 1) is text(n), then CR LF.
void WriteInfoFile(const std::filesystem::path& folder, int lineCount,
                   const std::function<std::string(int line)>& text);
// Writes folder/QUOR.NFO holding exactly these bytes; false when it could not be written whole.
bool WriteInfoFile(const std::filesystem::path& folder, std::string_view bytes);
