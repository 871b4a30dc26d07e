/*
 * Reads back what Win32 windows show, as text, colours and PNG files. A screenshot goes from the
 * screen into a 32-bit bitmap, from there into packed RGB rows, and is then wrapped as a PNG by
 * hand, each chunk with its length and CRC. Texts and colours are asked for with SendMessage, so
 * the window has answered by the time a call returns. The CRC table is the one thing kept between
 * calls.
 */
#include "Snapshot.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "winapi/Text.h"

namespace conferez::test {
namespace {

// The CRC-32 that PNG chunks carry, taken bytewise through a table built on the first call.
// Inverting on entry and on exit lets an earlier result, passed as crc, carry on over further
// data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// The length counts the data alone, while the CRC covers type and data. IEND so has length 0 and a
// CRC over its four letters.
void chunk(std::ofstream& file, const char* type, const std::string& data) {
    std::string out;
    putBigEndian(out, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBigEndian(out, crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    file.write(out.data(), std::streamsize(out.size()));
}

// An RGB image as a PNG whose deflate stream is made of stored blocks: no compressor needed.
void writePng(const std::string& path, int width, int height, const std::string& rgbRows) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw.append(rgbRows, std::size_t(y) * std::size_t(width) * 3, std::size_t(width) * 3);
    }
    std::string zlib = "\x78\x01";
    // A stored block holds at most 65535 bytes. A 200 by 200 image has 200 rows of 601 bytes,
    // 120200 in all: one block of 65535 and one of 54665, the second flagged as final.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        zlib += char(at + n == raw.size() ? 1 : 0);
        zlib += char(n & 0xFF);
        zlib += char(n >> 8);
        zlib += char(~n & 0xFF);
        zlib += char((~n >> 8) & 0xFF);
        zlib.append(raw, at, n);
    }
    // Adler-32 over the uncompressed bytes, filter bytes included. It goes out high byte first,
    // unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);

    std::ofstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    file.write("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", zlib);
    chunk(file, "IEND", {});
}

}  // namespace

std::string colourText(COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

std::string textOf(HWND control) {
    // One character more than the length, as WM_GETTEXT also writes a terminator. The count it
    // returns leaves that out, so the resize drops it.
    std::wstring text(std::size_t(::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(
        std::size_t(::SendMessageW(control, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()))));
    return winapi::narrow(text);
}

std::string textColour(winapi::NativeWindow& window, HWND edit) {
    // The memory context starts with the system's text colour, which is what comes back if the
    // window sets none.
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SendMessageW(window.handle(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(edit));
    const COLORREF colour = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return colourText(colour);
}

std::string windowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return path;
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/')
            c = '\\';
    }
    return windows;
}

void saveScreenshot(winapi::NativeWindow& window, const std::string& file) {
    saveScreenshot(window.handle(), file);
}

void saveScreenshot(HWND window, const std::string& file) {
    RECT client;
    ::GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Rows come top first, the order writePng expects; a positive height would turn the picture
    // upside down.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Kept to be selected again before the bitmap is deleted, which GDI refuses while a context
    // holds it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    ::GdiFlush();
    std::string rgb;
    rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
    // Read after GdiFlush, since GDI may batch the copy. Pixels are stored blue, green, red,
    // unused, hence the offsets 2, 1, 0; at four bytes each, rows need no padding.
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (int i = 0; i < width * height; ++i) {
        rgb += char(pixels[4 * i + 2]);
        rgb += char(pixels[4 * i + 1]);
        rgb += char(pixels[4 * i]);
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    writePng(file, width, height, rgb);
}

}  // namespace conferez::test
