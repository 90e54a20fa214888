// Reader of the brace-structured text format of scene files:
//
//     Key = value
//     Key { items or bare values }
//
// The whole file is cleaned once (comments gone, line breaks blanks) and read
// as one line of tokens. A BraceReader is a forward-only cursor over one block
// level; every level gets its own reader, and all readers of a file share one
// read position and the text (by reference count). Readers are used strictly
// nested: a parent reads again only after its child is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvale {

class BraceReader {
public:
    // Tokens are read with capacity 500: at most 499 characters are kept.
    static constexpr int kTokenCapacity = 500;

    BraceReader() = default;
    ~BraceReader() { CloseBlock(); }
    BraceReader(const BraceReader&) = delete;
    BraceReader& operator=(const BraceReader&) = delete;

    // Makes this the top-level reader of a file read with LoadFile in text
    // mode. Returns 0, or 1 when the file cannot be loaded.
    int LoadBraceFile(const char* path);
    // The same over text already in memory (cut at its first zero byte).
    int LoadBraceText(std::string_view text);

    // Becomes a reader on `parent`'s text positioned inside the next block
    // that follows the read position (its current token is then "{"), or
    // finished when there is none.
    void OpenBlock(BraceReader& parent);
    // Consumes the rest of this reader's block, its "}" included, and lets go
    // of the text.
    void CloseBlock();

    // The next token of this reader's own level (nested blocks are stepped
    // over whole), or null once the reader is finished.
    const char* NextToken();
    // Moves from the current key to the next key.
    void SkipItem();

    // `Key = value` readers: false (nothing converted) unless the current
    // token is `key` followed by "=" and a value. A null destination only
    // skips the item. On success the next key is read.
    bool ReadIntKey(const char* key, int32_t* dest);
    bool ReadBoolKey(const char* key, uint8_t* dest);
    bool ReadFloatKey(const char* key, float* dest);
    bool ReadStringKey(const char* key, char* buffer, int capacity);
    // `Key { x y z }` readers (an "=" before the "{" is allowed): missing
    // values read 0, except a missing first value of a 4-vector, which reads 1;
    // surplus values are skipped.
    bool ReadVector3Key(const char* key, float* dest);
    bool ReadVector4Key(const char* key, float* dest);

    const char* Token() const { return token_; }
    bool IsEmpty() const { return text_ == nullptr; }
    bool IsFinished() const { return depth_ < 0; }
    int Depth() const { return depth_; }

private:
    struct BraceText {
        std::string text;      // cleaned, zero-terminated
        size_t position = 0;   // the one read position of all readers
    };

    bool IsToken(const char* expected) const;
    template <typename Convert>
    bool ReadKey(const char* key, Convert convert);
    bool ReadVectorKey(const char* key, float* dest, int count, float firstDefault);

    std::shared_ptr<BraceText> text_;
    // 0: before its block; 1: inside it; 2+: skipping a nested block inside
    // NextToken; -1: finished.
    int32_t depth_ = 0;
    char token_[kTokenCapacity] = {};
};

}  // namespace corvale
