#pragma once

#include <cstddef>
#include <string>

namespace bx::test {

// A one-page PDF showing the text.
std::string onePagePdf(const std::string& text = "Bexomer test page");

// A one-page PDF of about `bytes` bytes: a picture of noise, which no filter can shrink.
std::string largePdf(std::size_t bytes);

}  // namespace bx::test
