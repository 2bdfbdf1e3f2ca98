/*
 * Lets the player edit one playlist per music source and start or stop a theme. An add or remove
 * changes the playlist's rows first and then reads them back into block_, which reaches a profile
 * only through SaveToProfile. source_ decides which playlist is shown and written, so it has to
 * agree with the rows on screen. While loading_ is set, OnControlEvent drops the notices that the
 * page's own filling and clearing of controls may raise.
 */
#include "frontend/MusicPage.h"

#include "audio/GameAudio.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndLists.h"
#include "ui/UIDropDownList.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

bool MusicPage::playing = false;

namespace {

UITextList* MusicList(UIScreen& page, int32_t id) { return dynamic_cast<UITextList*>(page.GetControlById(id)); }

}  // namespace

bool MusicPage::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // Filled only while empty, so creating the page again adds no second pair. Entry i stands for
  // source i + 1, which OnControlEvent relies on.
  if (auto* list = dynamic_cast<UIDropDownList*>(GetControlById(kSource)); list && list->ItemCount() == 0)
    for (int32_t i = 0; i < 2; ++i) list->AddItem(Z_String(i + 1), i);
  GetControlById(kLookedUp);
  return true;
}

// Has to follow every change of block_ or source_. Otherwise the rows of the former playlist stay
// on screen, and the next Add or Remove would store them under the new source.
void MusicPage::ListSource() {
  if (UITextList* available = MusicList(*this, kAvailable)) FrontEndLists::FillMusicThemeList(*available, source_);
  if (UITextList* list = MusicList(*this, kPlaylist)) FrontEndLists::FillPlaylistList(block_, *list, source_);
}

void MusicPage::OnShow() {
  UIScreen::OnShow();
  loading_ = true;
  source_ = 1;
  if (UITextList* available = MusicList(*this, kAvailable)) FrontEndLists::FillMusicThemeList(*available, 1);
  SetDrop(GetControlById(kSource), 0);
  if (UITextList* list = MusicList(*this, kPlaylist)) list->Clear();
  SetEnabled(GetControlById(kStop), GameAudio::IsMusicPlaying());
  FillProfileChooser();
  loading_ = false;
  LoadCurrent();
  // Nothing counts as picked when the page opens. UpdateButtons enables these again once a
  // selection event arrives.
  for (int32_t id : {kPlay, kAdd, kRemove}) SetEnabled(GetControlById(id), false);
  // Set whether or not music is playing, so the first Stop gets past its check and also ends music
  // this page did not start.
  playing = true;
}

void MusicPage::LoadFromProfile(const PlayerProfile& profile) {
  loading_ = true;
  // Replaced before ListSource, which fills the playlist's rows from it.
  block_ = profile.playlists;
  ListSource();
  SetChecked(GetControlById(kFlag), block_.shuffle != 0);
  loading_ = false;
}

void MusicPage::SaveToProfile(PlayerProfile& profile) { profile.playlists = block_; }

void MusicPage::UpdateButtons() {
  UITextList* available = MusicList(*this, kAvailable);
  UITextList* list = MusicList(*this, kPlaylist);
  const bool fromAvailable = available && available->FirstSelected() >= 0;
  SetEnabled(GetControlById(kAdd), fromAvailable);
  SetEnabled(GetControlById(kPlay), fromAvailable);
  SetEnabled(GetControlById(kRemove), list && list->FirstSelected() >= 0);
}

void MusicPage::Add() {
  UITextList* available = MusicList(*this, kAvailable);
  UITextList* list = MusicList(*this, kPlaylist);
  if (!available || !list) return;
  const int32_t row = available->FirstSelected();
  // The block holds a playlist's capacity of themes: a full list takes no more.
  if (row < 0 || list->ItemCount() >= ProfileMusicPlaylists::kCapacity) return;
  Z_String text;
  available->GetItemText(uint32_t(row), text);
  list->AddItem(text, FrontEndLists::MusicThemeIndexByName(text));
  FrontEndLists::ReadPlaylistList(block_, *list, source_);
}

void MusicPage::Remove() {
  UITextList* list = MusicList(*this, kPlaylist);
  if (!list) return;
  const int32_t row = list->FirstSelected();
  if (row < 0) return;
  // The rows below move up, so the same row number now holds the next theme. With three rows,
  // removing row 0 selects row 0 again, while removing row 2 leaves two rows and selects row 1. An
  // emptied list selects nothing, and UpdateButtons then disables the remove button.
  list->RemoveItem(uint32_t(row));
  const int32_t count = int32_t(list->ItemCount());
  if (count > 0) list->SetSelection(row < count ? row : count - 1);
  FrontEndLists::ReadPlaylistList(block_, *list, source_);
  UpdateButtons();
}

bool MusicPage::PlayByName(const Z_String& name) {
  // Looked up before the music is stopped, so an unknown name leaves the current music running.
  const int32_t theme = FrontEndLists::MusicThemeIndexByName(name);
  if (theme < 0) return false;
  GameAudio::StopMusic(0.0f);
  GameAudio::ClearMusicPlaylist();
  GameAudio::AddToMusicPlaylist(theme);
  GameAudio::StartMusic(1.0f, 0.0f);
  SetEnabled(GetControlById(kStop), true);
  playing = true;
  return true;
}

void MusicPage::Stop() {
  if (!playing) return;
  GameAudio::StopMusic(0.0f);
  SetEnabled(GetControlById(kStop), false);
  playing = false;
}

void MusicPage::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || loading_) return;
  if (kind == kEventTextListSelectionChanged || kind == kEventTextListSelectionCleared) {
    // A pick in one list clears the other, so add and remove are not both offered. The flag keeps
    // a notice raised by that clearing from coming back here and clearing the list just picked.
    loading_ = true;
    if (widget->id == kAvailable) {
      if (UITextList* list = MusicList(*this, kPlaylist)) list->ClearSelection();
    } else if (widget->id == kPlaylist) {
      if (UITextList* available = MusicList(*this, kAvailable)) available->ClearSelection();
    }
    loading_ = false;
    if (widget->id == kAvailable || widget->id == kPlaylist) UpdateButtons();
    return;
  }
  if (kind == kEventDropDownCommitted) {
    if (widget->id == kChooser) {
      ChooseProfile();
    } else if (widget->id == kSource) {
      // Only the two sources exist.
      const int32_t entry = DropIndex(widget);
      // Also stops a drop-down without a valid choice from giving source_ a value that has no
      // playlist.
      if (entry != 0 && entry != 1) return;
      source_ = entry + 1;
      ListSource();
      UpdateButtons();
    }
    return;
  }
  if (kind == kEventCheckBoxOn || kind == kEventCheckBoxOff) {
    if (widget->id == kFlag) block_.shuffle = kind == kEventCheckBoxOn ? 1 : 0;
    return;
  }
  if (kind != kEventButtonClicked) return;
  switch (widget->id) {
    case kAdd: Add(); break;
    case kRemove: Remove(); break;
    case kPlay: {
      UITextList* available = MusicList(*this, kAvailable);
      Z_String name;
      if (available && available->GetSelectedText(name)) PlayByName(name);
      break;
    }
    case kStop: Stop(); break;
    default: break;
  }
}
