#include "platform/QLRequest.h"

#include <gtest/gtest.h>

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
