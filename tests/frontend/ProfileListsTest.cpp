// The profile drop-down's operations over profiles in a folder of their own:
// the current profile chosen whatever its letter case, and deleting the last,
// a middle and the only entry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_FileSystem.h"
#include "frontend/ProfileLists.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "ui/UIDropDownList.h"

namespace {

namespace fs = std::filesystem;

class ProfileListsTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-profiles-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    for (const char16_t* n : {u"Ann", u"bob", u"Bob", u"Cid"}) {
      PlayerProfile* p = ProfileManager::CreateProfile();
      p->info.name = n;
      p->info.fileName = n;
      ASSERT_TRUE(ProfileManager::SavePlayerProfile(p));
    }
  }
  void TearDown() override {
    ProfileManager::FreeAllProfiles();
    FrontEndFixture::TearDown();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  static std::vector<std::string> Names(const UIDropDownList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.ItemCount(); ++i) {
      Z_String s;
      list.GetItemText(i, s);
      out.push_back(s.GetNarrow());
    }
    return out;
  }
  fs::path root_;
};

TEST_F(ProfileListsTest, TheCurrentProfileIsChosenWhateverItsCase) {
  UIDropDownList list;
  ProfileManager::SetCurrentProfile(Z_String(u"BOB"));
  ProfileLists::FillProfileList(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Ann", "bob", "Bob", "Cid"}));
  EXPECT_EQ(list.FirstSelected(), 2);  // the last entry of that name
  // Another current profile.
  ProfileManager::SetCurrentProfile(Z_String(u"Cid"));
  ProfileLists::FillProfileList(list);
  EXPECT_EQ(list.FirstSelected(), 3);
}

TEST_F(ProfileListsTest, DeletingMovesTheChoiceAndTakesTheProfilesFile) {
  UIDropDownList list;
  ProfileLists::FillProfileList(list);
  Z_String path;
  ProfileManager::ProfilePath(*ProfileManager::FindProfile(Z_String(u"Cid")), path);
  ASSERT_TRUE(FileExists(path));
  list.SetSelection(3);
  Z_String removed;
  // The last entry: the one before is chosen.
  ASSERT_TRUE(ProfileLists::DeleteChosenProfile(list, removed));
  EXPECT_STREQ(removed.GetNarrow(), "Cid");
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(ProfileManager::FindProfile(Z_String(u"Cid")), nullptr);
  EXPECT_EQ(list.FirstSelected(), 2);
  // A middle entry: the choice stays at its position.
  list.SetSelection(0);
  ASSERT_TRUE(ProfileLists::DeleteChosenProfile(list, removed));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"bob", "Bob"}));
  EXPECT_EQ(list.FirstSelected(), 0);
  ASSERT_TRUE(ProfileLists::ApplyChosenProfile(list));
  Z_String current;
  ProfileManager::LoadCurrentProfileName(current);
  EXPECT_STREQ(current.GetNarrow(), "bob");
  // Down to the only entry, then none.
  ASSERT_TRUE(ProfileLists::DeleteChosenProfile(list, removed));
  ASSERT_TRUE(ProfileLists::DeleteChosenProfile(list, removed));
  EXPECT_EQ(list.ItemCount(), 0u);
  EXPECT_EQ(list.FirstSelected(), -1);
  EXPECT_FALSE(ProfileLists::DeleteChosenProfile(list, removed));
  EXPECT_FALSE(ProfileLists::ApplyChosenProfile(list));
}

}  // namespace
