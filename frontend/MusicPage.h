#pragma once
#include <cstdint>

#include "frontend/OptionPage.h"
#include "save/PlayerProfile.h"

// The options frame's music page (screen kind 17): the available themes of a
// music source, the profile's playlist for that source, add, remove, play and
// stop, and the playlist's flag. The page edits its own copy of the
// profile's playlist block, which saving copies back.
class MusicPage : public OptionPage {
 public:
  static constexpr int32_t kSource = 623, kAvailable = 624, kPlaylist = 625, kAdd = 626, kRemove = 629, kPlay = 627,
                           kStop = 1418, kChooser = 847, kLookedUp = 630, kFlag = 631;

  MusicPage() : OptionPage(kChooser) {}
  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void LoadFromProfile(const PlayerProfile& profile) override;
  void SaveToProfile(PlayerProfile& profile) override;

  const ProfileMusicPlaylists& Block() const { return block_; }
  int32_t Source() const { return source_; }
  // Plays the theme of that name alone; false (nothing changes) for a name
  // no theme has.
  bool PlayByName(const Z_String& name);
  static bool playing;

 private:
  void ListSource();
  void UpdateButtons();
  void Add();
  void Remove();
  void Stop();

  ProfileMusicPlaylists block_;
  int32_t source_ = 1;
};
