// A small ZIP writer for fixtures: stored and deflated members, traditional
// encryption, data descriptors and archive comments, with the offset of every
// record returned so that a test can damage exactly the field it is about.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvale::zipfixture {

struct Member {
    // Method 8 deflates; any other value stores the bytes as they are.
    Member(std::string memberName, std::string content, uint16_t compression = 8)
        : name(std::move(memberName)), data(std::move(content)), method(compression) {}
    Member& Encrypted(std::string key) {
        password = std::move(key);
        return *this;
    }
    // Data compressed elsewhere (too large to hold as content): `payload` is
    // written as it is, with the given size and CRC.
    static Member Precompressed(std::string memberName, std::string payload, uint32_t size,
                                uint32_t crc) {
        Member m(std::move(memberName), std::move(payload), 8);
        m.raw = true;
        m.rawSize = size;
        m.rawCrc = crc;
        return m;
    }
    // Zeros in the local header, sizes and CRC in a descriptor after the data.
    Member& Streamed(uint16_t time = 0x7A31) {
        descriptor = true;
        modTime = time;
        return *this;
    }

    std::string name;
    std::string data;
    uint16_t method;
    std::optional<std::string> password;
    bool descriptor = false;
    uint16_t modTime = 0x7A31;
    bool raw = false;  // `data` is the payload; rawSize and rawCrc describe the content
    uint32_t rawSize = 0;
    uint32_t rawCrc = 0;
};

struct Layout {
    std::vector<uint8_t> bytes;
    std::vector<size_t> local;    // local header of each member
    std::vector<size_t> central;  // central record of each member
    size_t end = 0;               // end of central directory record
};

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline void Patch16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Patch16(out, at, v & 0xFFFF);
    Patch16(out, at + 2, v >> 16);
}

inline std::string RawDeflate(const std::string& data, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One raw deflate piece of `count` zeros from a fresh stream, ending with
// `flush`.
inline std::string DeflatePiece(size_t count, int flush) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string zeros(count, '\0');
    std::string out(deflateBound(&z, count) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A raw deflate stream of `zeros` zero bytes (a deflate bomb for tests),
// made without deflating them all: a full flush leaves a piece byte-aligned
// and independent of what came before, so the piece for 1 MiB is repeated.
inline std::string DeflateZeros(uint64_t zeros) {
    constexpr size_t kPiece = size_t{1} << 20;
    const std::string piece = DeflatePiece(kPiece, Z_FULL_FLUSH);
    std::string out;
    for (uint64_t i = 0; i < zeros / kPiece; ++i) out += piece;
    return out + DeflatePiece(static_cast<size_t>(zeros % kPiece), Z_FINISH);
}

inline uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The traditional cipher, written from the published algorithm.
class Cipher {
public:
    explicit Cipher(const std::string& password) {
        for (char c : password) Update(static_cast<uint8_t>(c));
    }
    uint8_t Encrypt(uint8_t plain) {
        const uint32_t t = (k2_ & 0xFFFF) | 2;
        const uint8_t cipher = static_cast<uint8_t>(plain ^ ((t * (t ^ 1)) >> 8));
        Update(plain);
        return cipher;
    }

private:
    static uint32_t Step(uint32_t v, uint8_t b) {
        uint32_t c = (v ^ b) & 0xFF;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        return (v >> 8) ^ c;
    }
    void Update(uint8_t plain) {
        k0_ = Step(k0_, plain);
        k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
        k2_ = Step(k2_, static_cast<uint8_t>(k1_ >> 24));
    }
    uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

inline Layout Build(const std::vector<Member>& members, const std::string& comment = "") {
    Layout layout;
    std::vector<uint8_t>& out = layout.bytes;
    struct Written {
        uint32_t crc, compressed, size;
        uint16_t flags;
    };
    std::vector<Written> written;
    for (const Member& m : members) {
        const uint32_t crc = m.raw ? m.rawCrc : Crc(m.data);
        std::string payload = m.method == 8 && !m.raw ? RawDeflate(m.data) : m.data;
        uint16_t flags = m.descriptor ? 0x8 : 0;
        if (m.password) {
            flags |= 0x1;
            Cipher cipher(*m.password);
            std::string sealed;
            for (int i = 0; i < 11; ++i)
                sealed += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(i * 37 + 11)));
            const uint8_t check = m.descriptor ? m.modTime >> 8 : crc >> 24;
            sealed += static_cast<char>(cipher.Encrypt(check));
            for (char c : payload)
                sealed += static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(c)));
            payload = sealed;
        }
        const Written w{crc, static_cast<uint32_t>(payload.size()),
                        m.raw ? m.rawSize : static_cast<uint32_t>(m.data.size()), flags};
        layout.local.push_back(out.size());
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, m.method);
        Put16(out, m.modTime);
        Put16(out, 0x5A21);
        Put32(out, m.descriptor ? 0 : w.crc);
        Put32(out, m.descriptor ? 0 : w.compressed);
        Put32(out, m.descriptor ? 0 : w.size);
        Put16(out, static_cast<uint32_t>(m.name.size()));
        Put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), payload.begin(), payload.end());
        if (m.descriptor) {
            Put32(out, 0x08074B50);
            Put32(out, w.crc);
            Put32(out, w.compressed);
            Put32(out, w.size);
        }
        written.push_back(w);
    }
    const size_t directory = out.size();
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        const Written& w = written[i];
        layout.central.push_back(out.size());
        Put32(out, 0x02014B50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, w.flags);
        Put16(out, m.method);
        Put16(out, m.modTime);
        Put16(out, 0x5A21);
        Put32(out, w.crc);
        Put32(out, w.compressed);
        Put32(out, w.size);
        Put16(out, static_cast<uint32_t>(m.name.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, static_cast<uint32_t>(layout.local[i]));
        out.insert(out.end(), m.name.begin(), m.name.end());
    }
    layout.end = out.size();
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(layout.end - directory));
    Put32(out, static_cast<uint32_t>(directory));
    Put16(out, static_cast<uint32_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return layout;
}

}  // namespace corvale::zipfixture
