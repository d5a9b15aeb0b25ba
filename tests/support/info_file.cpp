/*
 * Writes QUOR.NFO in binary mode, so line ends and other bytes are stored as given.
 */
#include "support/info_file.h"

#include <fstream>

void WriteInfoFile(const std::filesystem::path& folder, int lineCount,
                   const std::function<std::string(int line)>& text) {
    std::ofstream out(folder / "QUOR.NFO", std::ios::binary);
    for (int line = 1; line <= lineCount; ++line) out << text(line) << "\r\n";
}

bool WriteInfoFile(const std::filesystem::path& folder, std::string_view bytes) {
    std::ofstream out(folder / "QUOR.NFO", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so a failure at that point is caught too.
    out.close();
    return !out.fail();
}
