#include "platform/QLRequest.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/Regex.h"

// A replaced output may skip the sync before its rename only where the file
// system itself writes the new data before it commits the rename; anywhere
// else a crash could leave an empty file under the user's name.
TEST(QLRequestOutput, RenameSkipsTheSyncOnlyWhereTheFileSystemOrdersTheData) {
  const char* table =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard,resuid=65534\n"
      "28 27 254:1 / /home rw,relatime - ext4 /dev/vdb rw,noauto_da_alloc\n"
      "29 27 254:2 / /srv rw,relatime shared:5 - ext4 /dev/vdc rw,data=writeback\n"
      "30 27 254:3 / /data rw,relatime - xfs /dev/vdd rw,attr2,inode64\n"
      "31 27 0:23 / /tmp rw,nosuid shared:2 master:1 - tmpfs tmpfs rw,size=1024k\n"
      "32 27 8:1 / /mnt/old rw - ext3 /dev/sda1 rw,data=ordered\n"
      "33 27 8:2 / /mnt/odd\\040name rw - ext4 /dev/sda2 rw,data=journal\n"
      "34 27 8:3 / /mnt/cut rw\n";
  struct Case {
    unsigned major, minor;
    bool keepsOrder;
    const char* what;
  };
  const Case cases[] = {
      {254, 0, true, "ext4 as mounted by default"},
      {254, 1, false, "ext4 with the rename ordering turned off"},
      {254, 2, false, "ext4 whose data is not ordered with the journal"},
      {254, 3, false, "xfs"},
      {0, 23, true, "a file system in memory"},
      {8, 1, false, "ext3"},
      {8, 2, true, "ext4 journalling its data, mounted under a name with a blank"},
      {8, 3, false, "a line cut short"},
      {9, 9, false, "a device the table does not list"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QLRenameKeepsDataOrder(table, c.major, c.minor), c.keepsOrder) << c.what;
  }
  EXPECT_FALSE(QLRenameKeepsDataOrder(nullptr, 254, 0));
  EXPECT_FALSE(QLRenameKeepsDataOrder("", 254, 0));
}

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
