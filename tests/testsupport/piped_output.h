#pragma once
// A process's output through a pipe, as a test reads it: numbered 8-byte records ("0000000\n",
// "0000001\n", ...) whose every byte tells where it belongs, so that a byte that arrives twice, out
// of order or not at all shows; a pipe filled to the brim, that takes nothing more until read; a
// reader that takes its time.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace tam::test {

// The first `bytes` of the records.
inline std::string NumberedRecords(size_t bytes) {
    std::string r;
    r.reserve(bytes + 8);
    char record[9];
    for (unsigned n = 0; r.size() < bytes; ++n) {
        std::snprintf(record, sizeof record, "%07u\n", n);
        r += record;
    }
    r.resize(bytes);
    return r;
}

// "whole" where what arrived is what was sent, else how much arrived and where it first differs.
inline std::string HowItArrived(const std::string& got, const std::string& sent) {
    if (got == sent) return "whole";
    size_t same = 0;
    while (same < got.size() && same < sent.size() && got[same] == sent[same]) ++same;
    return std::to_string(got.size()) + " bytes of " + std::to_string(sent.size()) + ", the first difference at " +
           std::to_string(same);
}

// Fills the pipe that `writer` writes to until it takes nothing more, with `fill`; what it wrote.
inline std::string FillToTheBrim(int writer, char fill = '=') {
    const int flags = fcntl(writer, F_GETFL);
    fcntl(writer, F_SETFL, flags | O_NONBLOCK);
    std::string written;
    const std::string block(4096, fill);
    for (ssize_t n; (n = write(writer, block.data(), block.size())) > 0;) written.append(block, 0, static_cast<size_t>(n));
    while (write(writer, &fill, 1) > 0) written += fill;
    fcntl(writer, F_SETFL, flags);
    return written;
}

// All that comes from `reader` until its end, `perRead` bytes at most at a time, `between` apart.
inline std::string ReadSlowly(int reader, size_t perRead, std::chrono::microseconds between) {
    std::string got;
    std::vector<char> buffer(perRead);
    for (ssize_t n; (n = read(reader, buffer.data(), buffer.size())) != 0;) {
        if (n > 0) got.append(buffer.data(), static_cast<size_t>(n));
        else if (errno != EINTR) break;
        std::this_thread::sleep_for(between);
    }
    return got;
}

} // namespace tam::test
