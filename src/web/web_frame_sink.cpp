/*
 * Encodes each submitted frame as PNG and passes it to the page; after one failed encode, later
 * submits do nothing.
 */
#include "web/web_frame_sink.h"

#include "web/web_page.h"

namespace corvale {

void WebFrameSink::Submit() {
    if (failed_ || next_ == wanted_.end()) return;
    const uint64_t index = *next_++;
    if (!encoder_.Encode(frame_.rgba.data(), frame_.width, frame_.height)) {
        failed_ = true;
        return;
    }
    PageFrame(index, encoder_.Data(), encoder_.Size());
    ++written_;
}

}  // namespace corvale
