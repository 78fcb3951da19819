// Writes the seed corpus of every fuzz target into DIR/<target>/, made from
// valid messages as units send them (and a few near misses), so each run
// starts from the shapes the parsers accept.
//
//   fuzz_seeds DIR
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/dev_frame.h"
#include "protocol/device_record.h"

namespace {

using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Low byte first: put16(b, 0, 0x1234) leaves b[0] = 0x34 and b[1] = 0x12. Bits above 16 are
// dropped.
void put16(bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A sealed frame with the header words as the codec holds them.
bytes frame(bool dev, unsigned magic, unsigned command, const bytes& payload) {
  // The length word sits at a different offset in each framing. Sealing comes last, so it covers
  // the header words and the payload already copied in.
  bytes f(volm::DEV_FRAME_OVERHEAD + payload.size());
  put16(f, volm::DEV_FRAME_OFFSET_MAGIC, magic);
  put16(f, dev ? volm::DEV_FRAME_OFFSET_LENGTH : volm::NET_FRAME_OFFSET_LENGTH,
        static_cast<unsigned>(payload.size()));
  put16(f, volm::DEV_FRAME_OFFSET_COMMAND, command);
  // An empty vector's data() may be null, and memcpy must not be handed a null pointer even for
  // zero bytes.
  if (!payload.empty()) {
    std::memcpy(f.data() + volm::DEV_FRAME_OFFSET_PAYLOAD, payload.data(), payload.size());
  }
  if (dev) {
    volm::frame_seal(f.data());
  } else {
    volm::net_frame_seal(f.data());
  }
  return f;
}

bytes dev_reply(unsigned command, const bytes& payload) {
  return frame(true, volm::DEV_FRAME_MAGIC_REPLY, command, payload);
}
bytes net_reply(unsigned command, const bytes& payload) {
  return frame(false, volm::NET_FRAME_MAGIC_REPLY, command, payload);
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// The leading byte becomes data[0] of the target. fuzz_framed_reply reads bit 0 as the framing and
// (byte >> 1) % 4 as the command, fuzz_http_response reads byte % 4 as the ending, and
// fuzz_parsers reads the low nibble as the number field.
bytes prefixed(std::uint8_t selector, const bytes& rest) {
  bytes b{selector};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

bytes unit_info_block(const char* family) {
  bytes b(volm::UNIT_INFO_SIZE, 0);
  // strlen copies no terminator; the zero-filled block supplies it.
  std::memcpy(b.data() + volm::unit_info_offset::family, family, std::strlen(family));
  const char* name = "KVELO5-GW";
  std::memcpy(b.data() + volm::unit_info_offset::ident, name, std::strlen(name));
  b[92] = 0;
  b[93] = 7;
  return b;
}

// Two upper-case digits per byte, so {0x0A, 0xF3} gives "0AF3", the form the HTTP seeds carry as a
// body.
std::string hex(const bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

std::string http_ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Files are named seed_0, seed_1, ... in seed order under DIR/target. Missing directories are
// created, and a second run overwrites earlier files of the same name.
void write_seeds(const fs::path& dir, const std::string& target, const std::vector<bytes>& seeds) {
  fs::create_directories(dir / target);
  int n = 0;
  for (const bytes& s : seeds) {
    std::ofstream out(dir / target / ("seed_" + std::to_string(n++)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  // Runs before any frame is sealed, as every framing target does in its initializer.
  volm::frame_crc_setup();
  const fs::path dir = argv[1];
  const bytes search_reply = dev_reply(volm::DEV_CMD_SEARCH, unit_info_block("KVELO5"));
  const bytes identity(64, 'A');
  // Twelve bytes, the size of a GET_SERIAL answer: SERIAL_PRESET's record (marker 0, index 7,
  // 115200 baud) followed by the unit's own 8 bytes.
  const bytes serial12 = {0, 7, 0, 0, 0x5A, 0xA5, 0x10, 0x20, 0x30, 0x40, 0xC3, 0x3C};

  write_seeds(dir, "fuzz_frames",
              {search_reply, dev_reply(volm::DEV_CMD_PROBE, {}), net_reply(volm::DEV_CMD_PROBE, {}),
               net_reply(volm::DEV_CMD_PROBE, bytes(identity.begin(), identity.begin() + 52)),
               frame(true, volm::DEV_FRAME_MAGIC_REQUEST, volm::DEV_CMD_SEARCH, {})});
  write_seeds(dir, "fuzz_search_reply",
              {search_reply, dev_reply(volm::DEV_CMD_SEARCH, unit_info_block("OTHER")),
               dev_reply(volm::DEV_CMD_SEARCH, bytes(188, 0))});
  write_seeds(dir, "fuzz_text_answer",
              {text("DTr\n"), text("DTr 2.14 OEM\n"), text("NSwO\n"), text("BSr2\n"),
               text("BSr  F\n"), text("ERR\n"), text("DTr\nBSr1\n")});
  // Selector 1 gives dev framing with PROBE, and 3, 5 and 7 give dev framing with SET_IP, GET_BAUD
  // and SET_BAUD. The even selectors 0 and 2 give net framing with PROBE and SET_IP.
  write_seeds(
      dir, "fuzz_framed_reply",
      {prefixed(1, dev_reply(volm::DEV_CMD_PROBE, identity)),
       prefixed(3, dev_reply(volm::DEV_CMD_SET_IP, {})),
       prefixed(5, dev_reply(volm::DEV_CMD_GET_BAUD, {2, 0, 0, 0})),
       prefixed(7, dev_reply(volm::DEV_CMD_SET_BAUD, {})),
       prefixed(0, net_reply(volm::DEV_CMD_PROBE, bytes(identity.begin(), identity.begin() + 52))),
       prefixed(2, net_reply(volm::DEV_CMD_SET_IP, {}))});
  // "00070000" is the preset record as hexadecimal text. The last seed is a refused request with
  // an empty body.
  write_seeds(dir, "fuzz_http_response",
              {prefixed(1, text(http_ok(hex(unit_info_block("KVELO5"))))),
               prefixed(2, text(http_ok("00070000\r\n"))), prefixed(0, text(http_ok("13E8"))),
               prefixed(0, text("HTTP/1.0 200 OK\r\n\r\n0780")),
               prefixed(3, text("HTTP/1.0 200 OK\r\n\r\n0123456789ABCDEF")),
               prefixed(1, text("HTTP/1.0 404 Not Found\r\n\r\n"))});
  // The last seed carries 16 payload bytes, more than the 12 the GET_SERIAL judge takes, as a near
  // miss.
  write_seeds(
      dir, "fuzz_serial_reply",
      {dev_reply(volm::DEV_CMD_GET_SERIAL, serial12), dev_reply(volm::DEV_CMD_SET_SERIAL, {}),
       dev_reply(0x8001, {}), dev_reply(volm::DEV_CMD_GET_SERIAL, bytes(16, 0))});
  write_seeds(dir, "fuzz_textconv",
              {prefixed(0x10, text("21\xC2\xB0"
                                   "C; 22\xB0"
                                   "C; \xE2\x84\x83; \xE2\x82\xAC")),
               prefixed(0x47, text("\xC4\x9B\xC5\xA1\xC4\x8D\xC5\x99")),
               prefixed(0x83, bytes{'a', 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}),
               prefixed(0xC5, text("KVELO5-GW \xEC\x9A\xE8"))});
  // Only the low nibble selects the number field, so 2 is reused for the exponent text.
  write_seeds(dir, "fuzz_parsers",
              {prefixed(0, text("10.200.1.20")), prefixed(1, text("255.255.255.0")),
               prefixed(2, text("00:1A:2B:3C:4D:5E")), prefixed(3, text("001a2b3c4d5e")),
               prefixed(4, text("FFFF")), prefixed(5, text("-12")), prefixed(2, text("1.5e3")),
               prefixed(6, text("0-1-2-3-4-5"))});
  return 0;
}
