// Brace-structured text reader: the in-place tokenizer, block walking, item
// skipping, key readers.
#include "files/brace_reader.h"

#include <array>
#include <cstring>

#include "files/brace_number.h"
#include "files/file_system.h"
#include "tokens/tokens.h"

namespace corvale {
namespace {

constexpr size_t kTokenLength = BraceReader::kTokenCapacity - 1;

// What a byte is to the tokenizer: blanks and control characters separate
// tokens, '/' may start a comment, anything else is part of a token.
enum CharClass : uint8_t { kPart, kBlank, kSlash };

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> classes{};
    // Blanks (9 to 13, 32) and control characters (below 32, 127).
    for (int c = 0; c <= 32; ++c) classes[c] = kBlank;
    classes[127] = kBlank;
    classes['/'] = kSlash;
    return classes;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

uint8_t ClassOf(char c) {
    return kClasses[static_cast<unsigned char>(c)];
}

bool StartsComment(const char* p, const char* end) {
    return *p == '/' && p + 1 < end && (p[1] == '/' || p[1] == '*');
}

// From the "/" of a comment to the first character after it: a line comment
// ends after its line break, a block comment after its "*/".
const char* SkipComment(const char* p, const char* end) {
    if (p[1] == '/') {
        const void* lineEnd = std::memchr(p + 2, '\n', static_cast<size_t>(end - p - 2));
        return lineEnd ? static_cast<const char*>(lineEnd) + 1 : end;
    }
    for (p += 2; p + 1 < end; ++p) {
        if (p[0] == '*' && p[1] == '/') return p + 2;
    }
    return end;
}

// Steps over blanks, control characters and comments.
const char* SkipBlanks(const char* p, const char* end) {
    while (p < end) {
        const uint8_t kind = ClassOf(*p);
        if (kind == kBlank) {
            ++p;
        } else if (kind == kSlash && StartsComment(p, end)) {
            p = SkipComment(p, end);
        } else {
            break;
        }
    }
    return p;
}

// The character a quoted string sees at `p`: a control character or a comment
// reads as one blank (the comment is stepped over whole). `next` is set past it.
char QuotedChar(const char* p, const char* end, const char*& next) {
    if (StartsComment(p, end)) {
        next = SkipComment(p, end);
        return ' ';
    }
    next = p + 1;
    return IsControl(static_cast<unsigned char>(*p)) ? ' ' : *p;
}

// Translates the escaped character `c` at `p`; an octal escape also consumes
// up to three following octal digits, moving `next` past them.
char TranslateEscape(char c, const char*& next, const char* end) {
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case 'b':
            return '\b';
        case 'r':
            return '\r';
        case '0': {
            unsigned value = 0;
            for (int i = 0; i < 3 && next < end && *next >= '0' && *next <= '7'; ++i) {
                value = (value * 8 + static_cast<unsigned>(*next++ - '0')) & 0xFFu;
            }
            return static_cast<char>(value);
        }
        default:
            return c;
    }
}

}  // namespace

int BraceReader::LoadBraceFile(const char* path) {
    std::optional<FileData> data = FileSystem::LoadFile(path, "rt");
    if (!data) {
        CloseBlock();
        return 1;
    }
    auto shared = std::make_shared<BraceText>();
    shared->owned = std::move(*data);
    const std::string_view text(reinterpret_cast<const char*>(shared->owned.data()),
                                shared->owned.size());
    Attach(std::move(shared), text);
    return 0;
}

int BraceReader::LoadBraceText(std::string_view text) {
    Attach(std::make_shared<BraceText>(), text);
    return 0;
}

void BraceReader::Attach(std::shared_ptr<BraceText> shared, std::string_view text) {
    CloseBlock();
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    shared->position = text.data();
    shared->end = zero ? static_cast<const char*>(zero) : text.data() + text.size();
    text_ = std::move(shared);
    depth_ = 1;  // the top level has no braces of its own
    token_ = {};
}

void BraceReader::OpenBlock(BraceReader& parent) {
    CloseBlock();
    text_ = parent.text_;
    depth_ = 0;
    token_ = {};
    while (text_ && depth_ == 0) NextToken();
}

void BraceReader::CloseBlock() {
    while (text_ && depth_ > 0) NextToken();
    text_.reset();
    depth_ = 0;
}

bool BraceReader::ReadToken() {
    const char* const end = text_->end;
    const char* p = SkipBlanks(text_->position, end);
    token_ = {};
    bool found = p != end;
    if (found && (*p == '"' || *p == '\'')) {
        found = ReadQuoted(p, *p);
    } else if (found) {
        const char* const start = p;
        while (p < end) {
            const uint8_t kind = ClassOf(*p);
            if (kind == kBlank || (kind == kSlash && StartsComment(p, end))) break;
            ++p;
        }
        token_ = std::string_view(start, std::min(static_cast<size_t>(p - start), kTokenLength));
    }
    text_->position = p;
    return found;
}

// A quoted string up to its closing quote, with backslash escapes. One that the
// text ends inside reads as though the text's trailing blanks and comments
// were not there: they add nothing, and a backslash before them is dropped.
// False when nothing but those follows the opening quote.
bool BraceReader::ReadQuoted(const char*& p, char quote) {
    const char* const end = text_->end;
    quoted_.clear();
    size_t kept = 0;  // the token's length up to its last character that was not a blank
    bool seen = false;
    for (++p; p < end;) {
        const char* next = nullptr;
        char c = QuotedChar(p, end, next);
        p = next;
        if (c == quote) {
            kept = quoted_.size();
            seen = true;
            break;
        }
        if (c == '\\') {
            kept = quoted_.size();  // the backslash keeps the blanks before it
            seen = true;
            if (p == end) break;
            const char raw = QuotedChar(p, end, next);
            c = TranslateEscape(raw, next, end);
            p = next;
            if (raw == ' ') {
                if (quoted_.size() < kTokenLength) quoted_ += c;
                continue;
            }
        } else if (c == ' ') {
            if (quoted_.size() < kTokenLength) quoted_ += c;
            continue;
        }
        if (quoted_.size() < kTokenLength) quoted_ += c;
        kept = quoted_.size();
        seen = true;
    }
    if (p == end) quoted_.resize(kept);
    token_ = std::string_view(quoted_.data(), std::min(quoted_.size(), quoted_.find('\0')));
    return seen;
}

bool BraceReader::NextToken() {
    if (!text_) return false;
    while (depth_ >= 0) {
        if (!ReadToken()) depth_ = -1;
        if (token_ == "{") {
            if (++depth_ < 2) break;  // just entered our own block
        } else if (token_ == "}") {
            if (--depth_ == 0) depth_ = -1;  // our own block has ended
        } else if (depth_ < 2) {
            break;
        }
    }
    return depth_ >= 0;
}

void BraceReader::SkipItem() {
    NextToken();
    if (token_ == "=") {
        NextToken();  // the value
        NextToken();  // the following key
    } else if (token_ == "{") {
        BraceReader inside;
        inside.text_ = text_;
        inside.depth_ = 1;
        inside.CloseBlock();
        NextToken();
    }
}

template <typename Convert>
bool BraceReader::ReadKey(std::string_view key, Convert convert) {
    if (token_ != key) return false;
    if (!NextToken() || token_ != "=") return false;
    if (!NextToken()) return false;
    convert(token_);
    NextToken();
    return true;
}

bool BraceReader::ReadIntKey(std::string_view key, int32_t* dest) {
    return ReadKey(key, [dest](std::string_view value) {
        if (dest) BraceInt(value, *dest);
    });
}

bool BraceReader::ReadBoolKey(std::string_view key, uint8_t* dest) {
    // A value without digits leaves the caller's default, as ReadIntKey does.
    return ReadKey(key, [dest](std::string_view value) {
        int32_t number = 0;
        if (dest && BraceInt(value, number)) *dest = number != 0 ? 1 : 0;
    });
}

bool BraceReader::ReadFloatKey(std::string_view key, float* dest) {
    return ReadKey(key, [dest](std::string_view value) {
        if (dest) *dest = BraceFloat(value);
    });
}

bool BraceReader::ReadStringKey(std::string_view key, char* buffer, int capacity) {
    // As a bounded C-string copy: cut to capacity - 1 bytes, the rest zeroed.
    return ReadKey(key, [buffer, capacity](std::string_view value) {
        if (buffer == nullptr || capacity <= 0) return;
        const size_t room = static_cast<size_t>(capacity);
        const size_t length = std::min(value.size(), room - 1);
        if (length > 0) std::memcpy(buffer, value.data(), length);
        std::memset(buffer + length, 0, room - length);
    });
}

bool BraceReader::ReadVectorKey(std::string_view key, float* dest, int count, float firstDefault) {
    if (token_ != key) return false;
    BraceReader block;
    block.OpenBlock(*this);
    for (int i = 0; i < count; ++i) {
        const bool value = block.NextToken();
        if (dest) dest[i] = value ? BraceFloat(block.Token()) : (i == 0 ? firstDefault : 0.0f);
    }
    block.CloseBlock();
    NextToken();
    return true;
}

bool BraceReader::ReadVector3Key(std::string_view key, float* dest) {
    return ReadVectorKey(key, dest, 3, 0.0f);
}

bool BraceReader::ReadVector4Key(std::string_view key, float* dest) {
    return ReadVectorKey(key, dest, 4, 1.0f);
}

}  // namespace corvale
