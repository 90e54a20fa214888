// Brace-structured text reader: block walking, item skipping, key readers.
#include "resources/brace_reader.h"

#include <cstring>

#include "resources/file_system.h"
#include "script/tokens.h"

namespace corvale {

int BraceReader::LoadBraceFile(const char* path) {
    const std::optional<FileData> data = FileSystem::LoadFile(path, "rt");
    if (!data) {
        CloseBlock();
        return 1;
    }
    return LoadBraceText(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

int BraceReader::LoadBraceText(std::string_view text) {
    CloseBlock();
    auto shared = std::make_shared<BraceText>();
    shared->text.assign(text.substr(0, text.find('\0')));
    // Cleaned in place, which can shorten the text; the resize below then drops what lies behind
    // the new terminator.
    CleanLine(shared->text.data(), shared->text.c_str());
    shared->text.resize(std::strlen(shared->text.c_str()));
    text_ = std::move(shared);
    depth_ = 1;  // the top level has no braces of its own
    token_[0] = '\0';
    return 0;
}

// Tokens before the "{" are passed over, which is how an "=" in front of it is accepted. The end
// of the text, or a "}" met first, finishes the reader instead. The parent's depth_ is not
// touched: the child consumes both braces, so the parent continues behind the block at its old
// level.
void BraceReader::OpenBlock(BraceReader& parent) {
    CloseBlock();
    text_ = parent.text_;
    depth_ = 0;
    token_[0] = '\0';
    while (text_ && depth_ == 0) NextToken();
}

void BraceReader::CloseBlock() {
    while (text_ && depth_ > 0) NextToken();
    text_.reset();
    depth_ = 0;
}

bool BraceReader::IsToken(const char* expected) const {
    return std::strcmp(token_, expected) == 0;
}

// Braces inside the block only move depth_, and tokens at depth 2 or more are dropped. In `A { B }
// C` a reader at depth 1 returns A; the next call goes to depth 2, drops B, comes back to 1 and
// returns C.
const char* BraceReader::NextToken() {
    if (!text_) return nullptr;
    while (depth_ >= 0) {
        const char* cursor = text_->text.c_str() + text_->position;
        if (!ReadToken(token_, kTokenCapacity, cursor)) depth_ = -1;
        text_->position = static_cast<size_t>(cursor - text_->text.c_str());

        if (IsToken("{")) {
            if (++depth_ < 2) break;  // just entered our own block
        } else if (IsToken("}")) {
            // The value -1 rather than 0 tells an ended block from one not yet entered, and keeps
            // later calls from reading the parent's tokens.
            if (--depth_ == 0) depth_ = -1;  // our own block has ended
        } else if (depth_ < 2) {
            break;
        }
    }
    return depth_ >= 0 ? token_ : nullptr;
}

// For `Key { ... }` the first NextToken has already stepped over the block and stands on the next
// key; only `Key = value` needs two more reads.
void BraceReader::SkipItem() {
    NextToken();
    if (IsToken("=")) {
        NextToken();  // the value
        NextToken();  // the following key
    } else if (IsToken("{")) {
        BraceReader inside;
        inside.text_ = text_;
        inside.depth_ = 1;
        inside.CloseBlock();
        NextToken();
    }
}

// A different key consumes nothing, so callers can try one reader after another on the same token.
// Once the key matches, a missing "=" or value returns false with the position already moved on.
// The conversion must precede the last NextToken, which overwrites token_.
template <typename Convert>
bool BraceReader::ReadKey(const char* key, Convert convert) {
    if (key == nullptr || !IsToken(key)) return false;
    if (NextToken() == nullptr || !IsToken("=")) return false;
    if (NextToken() == nullptr) return false;
    convert(token_);
    NextToken();
    return true;
}

bool BraceReader::ReadIntKey(const char* key, int32_t* dest) {
    return ReadKey(key, [dest](const char* value) {
        if (dest) ScanInt(value, *dest);
    });
}

bool BraceReader::ReadBoolKey(const char* key, uint8_t* dest) {
    // A value without digits leaves the caller's default, as ReadIntKey does.
    return ReadKey(key, [dest](const char* value) {
        int32_t number = 0;
        if (dest && ScanInt(value, number)) *dest = number != 0 ? 1 : 0;
    });
}

bool BraceReader::ReadFloatKey(const char* key, float* dest) {
    return ReadKey(key, [dest](const char* value) {
        if (dest) *dest = static_cast<float>(ScanFloat(value));
    });
}

bool BraceReader::ReadStringKey(const char* key, char* buffer, int capacity) {
    return ReadKey(key, [buffer, capacity](const char* value) {
        if (buffer) CopyBounded(buffer, value, capacity);
    });
}

// A finished child keeps returning null, which fills the missing values: for four values, `{ 2 3
// }` gives 2, 3, 0, 0 and `{ }` gives 1, 0, 0, 0 when firstDefault is 1.
bool BraceReader::ReadVectorKey(const char* key, float* dest, int count, float firstDefault) {
    if (key == nullptr || !IsToken(key)) return false;
    BraceReader block;
    block.OpenBlock(*this);
    for (int i = 0; i < count; ++i) {
        const char* value = block.NextToken();
        if (dest) dest[i] = value ? static_cast<float>(ScanFloat(value)) : (i == 0 ? firstDefault : 0.0f);
    }
    // Must come before this reader's NextToken; otherwise surplus values and the "}" would be
    // taken for tokens of the outer level.
    block.CloseBlock();
    NextToken();
    return true;
}

bool BraceReader::ReadVector3Key(const char* key, float* dest) {
    return ReadVectorKey(key, dest, 3, 0.0f);
}

bool BraceReader::ReadVector4Key(const char* key, float* dest) {
    return ReadVectorKey(key, dest, 4, 1.0f);
}

}  // namespace corvale
