/*
 * Writes small PDF files by hand, without a PDF library. Both makers use the same five-object
 * layout of catalogue, page tree, page, content stream and one resource, a font or an image, and a
 * shared builder joins them while noting where each begins. References such as "4 0 R" are fixed
 * text, so an object's place in the array must match its number.
 */
#include "support/test_pdf.h"

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include <fmt/format.h>

namespace bx::test {

namespace {

// A PDF file of these objects, numbered from 1, the first the catalogue, with a correct
// cross-reference table.
template <std::size_t N>
std::string pdfOf(const std::string (&objects)[N]) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Taken before the object is appended, so it points at the object's first byte: 9 for the
        // first, just past the header line.
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    // A table entry must be exactly 20 bytes, hence the zero-padded offset and the space before
    // the newline.
    for (auto offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                       offsets.size() + 1, xref);
    return pdf;
}

}  // namespace

std::string onePagePdf(const std::string& text) {
    // The text goes in unescaped, so it must have no backslash or unbalanced parenthesis.
    const std::string content = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    return pdfOf(objects);
}

std::string largePdf(std::size_t bytes) {
    // A pixel takes three bytes: 3,000,000 bytes give a root of 1000, so side 1001 and 3,006,003
    // bytes of pixels. The added 1 makes up for rounding down and keeps the picture non-empty for
    // 0.
    const std::size_t side = 1 + static_cast<std::size_t>(std::sqrt(bytes / 3.0));
    std::string pixels(side * side * 3, '\0');
    // The fixed seed makes calls with the same size give the same file.
    std::mt19937 noise(33);
    for (auto& pixel : pixels) pixel = static_cast<char>(noise() & 0xff);
    const std::string content = "q 500 0 0 500 40 300 cm /Im1 Do Q";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R >> >> >>",
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
        fmt::format("<< /Type /XObject /Subtype /Image /Width {0} /Height {0} /ColorSpace "
                    "/DeviceRGB /BitsPerComponent 8 /Length {1} >>\nstream\n{2}\nendstream",
                    side, pixels.size(), pixels),
    };
    return pdfOf(objects);
}

}  // namespace bx::test
