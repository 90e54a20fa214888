// Reader of the brace-structured text format of scene files:
//
//     Key = value
//     Key { items or bare values }
//
// The text is read in place: comments and control characters are stepped over
// as the cursor meets them (they separate tokens as blanks do), and a token is
// a view of the text itself, so reading copies nothing but quoted strings. A
// BraceReader is a forward-only cursor over one block level; every level gets
// its own reader, and all readers of a text share one read position and the
// text. Readers are used strictly nested: a parent reads again only after its
// child is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // mode (the readers keep its bytes). Returns 0, or 1 when the file cannot
    // be loaded.
    int LoadBraceFile(const char* path);
    // The same over text in memory, cut at its first zero byte. The text is
    // not copied: it must outlive this reader and every reader opened on it.
    int LoadBraceText(std::string_view text);

    // Becomes a reader on `parent`'s text positioned inside the next block
    // that follows the read position (its current token is then "{"), or
    // finished when there is none.
    void OpenBlock(BraceReader& parent);
    // Consumes the rest of this reader's block, its "}" included, and lets go
    // of the text.
    void CloseBlock();

    // Reads the next token of this reader's own level (nested blocks are
    // stepped over whole) into Token(); false once the reader is finished.
    bool NextToken();
    // Moves from the current key to the next key.
    void SkipItem();

    // `Key = value` readers: false (nothing converted) unless the current
    // token is `key` followed by "=" and a value. A null destination only
    // skips the item. On success the next key is read.
    bool ReadIntKey(std::string_view key, int32_t* dest);
    bool ReadBoolKey(std::string_view key, uint8_t* dest);
    bool ReadFloatKey(std::string_view key, float* dest);
    bool ReadStringKey(std::string_view key, char* buffer, int capacity);
    // `Key { x y z }` readers (an "=" before the "{" is allowed): missing
    // values read 0, except a missing first value of a 4-vector, which reads 1;
    // surplus values are skipped.
    bool ReadVector3Key(std::string_view key, float* dest);
    bool ReadVector4Key(std::string_view key, float* dest);

    // The current token, valid until this reader reads again; empty once
    // finished. A zero byte written by a quoted string's escape ends it.
    std::string_view Token() const { return token_; }
    bool IsEmpty() const { return text_ == nullptr; }
    bool IsFinished() const { return depth_ < 0; }
    int Depth() const { return depth_; }

private:
    struct BraceText {
        std::vector<uint8_t> owned;      // the file's bytes, when the reader loaded them
        const char* end = nullptr;       // the first zero byte, or the end
        const char* position = nullptr;  // the one read position of all readers
    };

    // Reads the next token at the shared position; false at the end of the text.
    void Attach(std::shared_ptr<BraceText> shared, std::string_view text);
    bool ReadToken();
    bool ReadQuoted(const char*& p, char quote);
    template <typename Convert>
    bool ReadKey(std::string_view key, Convert convert);
    bool ReadVectorKey(std::string_view key, float* dest, int count, float firstDefault);

    std::shared_ptr<BraceText> text_;
    // 0: before its block; 1: inside it; 2+: skipping a nested block inside
    // NextToken; -1: finished.
    int32_t depth_ = 0;
    std::string_view token_;
    std::string quoted_;  // the characters of a quoted token, escapes translated
};

}  // namespace corvale
