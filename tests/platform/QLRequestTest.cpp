#include "platform/QLRequest.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/Regex.h"

// A preview whose drawing is given up in the middle of a page keeps the pages
// already whole: the page begun is wiped and never ended, and the document
// written holds the pages before it only.
TEST(QLRequestOutput, APageWipedBeforeItsEndIsLeftOutOfTheDocument) {
  const std::string sortie = "/tmp/tamrel-qlrequest-" + std::to_string(getpid()) + ".pdf";
  for (const int entieres : {1, 2}) {
    SCOPED_TRACE(entieres);
    QLRequest r;
    QLRequestInit(&r, kQLRequestPreview, "", sortie.c_str(), 0);
    const QLRect page = {0, 0, 200, 300};
    cairo_t* cr = QLRequestCreatePDFContext(&r, page, 1.0);
    ASSERT_NE(cr, nullptr);
    auto encre = [&] {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_rectangle(cr, 20, 20, 100, 100);
      cairo_fill(cr);
    };
    for (int p = 0; p < entieres; p++) {
      QLBeginPDFPage(&r, cr, page);
      encre();
      QLEndPDFPage(&r, cr);
    }
    QLBeginPDFPage(&r, cr, page);
    encre();
    QLWipePDFPage(cr);
    QLFlushContext(&r, cr);
    QLReleaseContext(&r, cr);
    EXPECT_EQ(r.pagesDrawn, entieres);
    std::ifstream f(sortie, std::ios::binary);
    ASSERT_TRUE(f.good());
    const std::string pdf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::regex pageRe(R"(/Type\s*/Page[^s])");
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), pageRe), std::sregex_iterator()), entieres);
    unlink(sortie.c_str());
  }
}
