// Fuzzes the argument syntax: CleanLine in place and out of place must agree,
// and reading every token, integer and float off the cleaned text terminates
// with the cursor inside the text.
#include "tokens/tokens.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::vector<char> cleaned(text.size());
    corvale::CleanLine(cleaned.data(), text.data());
    corvale::CleanLine(text.data(), text.data());
    if (std::strcmp(cleaned.data(), text.data()) != 0) std::abort();

    const char* end = text.data() + std::strlen(text.data());
    for (int reader = 0; reader < 3; ++reader) {
        const char* cursor = text.data();
        char token[16];
        while (*cursor != '\0') {
            const char* before = cursor;
            if (reader == 0) corvale::ReadToken(token, sizeof token, cursor);
            if (reader == 1) corvale::ReadInt(cursor, 0);
            if (reader == 2) corvale::ReadFloat(cursor, 0.0f);
            if (cursor <= before || cursor > end) std::abort();
        }
    }
    char copy[8];
    corvale::CopyBounded(copy, text.data(), sizeof copy);
    if (std::strlen(copy) >= sizeof copy) std::abort();
    return 0;
}
