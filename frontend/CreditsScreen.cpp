/*
 * Rolls the text table's lines and logos up the screen, with music, and starts again when they
 * have passed. Modes 1 and 2 are endings: two titles fade in, hold and fade out before the roll
 * and its music begin. Other modes roll at once and return to the options. OnShow measures the
 * template label, Layout turns the lines into items with fixed offsets, and Update changes one
 * shared scroll value that PlaceItems applies to them. Sound settings saved in OnShow are put back
 * by OnKeyEscape.
 */
#include "frontend/CreditsScreen.h"

#include <algorithm>
#include <cmath>

#include "audio/DialogueSpeech.h"
#include "frontend/StoryVoice.h"
#include "audio/GameAudio.h"
#include "control/InterfaceFonts.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "render/Z_Rasterizer.h"
#include "ui/FadeQuad.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
using CS = CreditsScreen;

std::u16string CreditsLower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

float CreditsClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// The order matters: entry 0 marks a heading, and entry k from 1 on stands for logos_[k - 1].
const char16_t* const CreditsScreen::kMarkerTexts[kMarkers] = {
    u"<TITLE>",    u"<Zorvik Logo>", u"<Bink Logo>",  u"<Online Service Logo>",
    u"<KDX Logo>", u"<Mostrel Logo>", u"<Pendra Logo>"};

// Static, so it can be chosen before the screen exists. Values other than 1 and 2 mean a plain
// roll without titles.
int32_t CreditsScreen::mode_ = -1;

void CreditsScreen::SetMode(int32_t mode) { mode_ = mode; }

CreditsScreen* CreditsScreen::Instance() {
  return dynamic_cast<CreditsScreen*>(ScreenManager::PeekScreen(F::kCredits));
}

// Returns the marker's index, or -1 for a plain line. "<Title>Art" gives 0 with "Art" as the text.
// Lowercasing keeps the length, so a position found in the lowered copy fits the original.
int32_t CreditsScreen::Classify(const std::u16string& line, std::u16string& text) {
  text = line;
  const std::u16string lower = CreditsLower(line);
  for (int32_t k = 0; k < kMarkers; ++k) {
    const std::u16string marker = CreditsLower(kMarkerTexts[k]);
    const size_t at = lower.find(marker);
    if (at == std::u16string::npos) continue;
    // The heading's marker goes from where it stands.
    if (k == 0) text.erase(at, marker.size());
    return k;
  }
  return -1;
}

// For an ending, collects the music records whose link names this mode, ordered by the link's
// second value. Other modes get the single options record.
std::vector<CreditsScreen::MusicEntry> CreditsScreen::MusicList(int32_t mode) {
  std::vector<MusicEntry> out;
  if (mode != 1 && mode != 2) {
    out.push_back({kOptionsMusicRecord, 0});
    return out;
  }
  for (int32_t r = 0; r < kMusicRecords; ++r) {
    const MusicRecord* m = GetMusicThemeRecord(r);
    if (!m || !m->present || m->linkRecord < 0) continue;
    // A link outside its table is skipped.
    const TwoValueRecord* link = GetMusicLinkRecord(m->linkRecord);
    if (!link || !link->present || link->value1.Int() != mode) continue;
    out.push_back({r, link->value2.Int()});
  }
  // Stable, so entries with equal order stay in record order.
  std::stable_sort(out.begin(), out.end(), [](const MusicEntry& a, const MusicEntry& b) { return a.order < b.order; });
  return out;
}

bool CreditsScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  template_ = dynamic_cast<UILabel*>(GetControlById(kTemplate));
  over_[0] = GetControlById(kOverFirst);
  over_[1] = GetControlById(kOverSecond);
  for (int i = 0; i < 6; ++i) logos_[i] = dynamic_cast<UIImage*>(GetControlById(kLogos[i]));
  titles_[0] = dynamic_cast<UILabel*>(GetControlById(kTitle));
  titles_[1] = dynamic_cast<UILabel*>(GetControlById(kSubtitle));
  GetControlById(kUnused);
  // The two pictures over the rolling items: drawn by this screen after them.
  for (UIWidget* w : over_)
    if (w) w->Hide();
  return true;
}

// The control pointers belong to one build, so they are cleared with the items;
// CreateFromDefinition calls this first and looks them up again.
void CreditsScreen::Release() {
  UIScreen::Release();
  items_.clear();
  template_ = nullptr;
  over_[0] = over_[1] = nullptr;
  for (UIImage*& l : logos_) l = nullptr;
  titles_[0] = titles_[1] = nullptr;
}

void CreditsScreen::SetTitleAlpha(float alpha) {
  for (UILabel* t : titles_)
    if (t) t->SetTextColor(Z_Color(1.0f, 1.0f, 1.0f, CreditsClamp01(alpha)));
}

void CreditsScreen::StartMusic() {
  GameAudio::StopMusic(0.0f);
  GameAudio::ClearMusicPlaylist();
  for (const MusicEntry& e : music_)
    if (const MusicRecord* m = GetMusicThemeRecord(e.record); m && m->present) GameAudio::AddToMusicPlaylist(m->field1);
  GameAudio::StartMusic(1.0f, 1.0f);
}

// Builds the items from the text table in order of id. E is the running distance from the top of
// the list, and its final value becomes total_, which tells Update when the roll is over. Without
// a template or table the list is empty and total_ is 0.
void CreditsScreen::Layout() {
  items_.clear();
  float E = 0.0f;
  const Z_TextTable* table = GetTextTable();
  if (!template_ || !table) {
    total_ = 0.0f;
    return;
  }
  std::vector<const Z_TextTableText*> lines;
  for (auto* n = table->Entries().Head(); n; n = n->next) lines.push_back(&n->value);
  std::stable_sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->id < b->id; });
  const float centre = templateX_ + templateW_ / 2.0f;
  // The template names an interface font slot: the lines take the font the
  // interface holds there (none for a slot outside 0..3).
  const int32_t slot = template_->fontIndex;
  const uint32_t font = slot >= 0 ? GetInterfaceFontHandle(uint32_t(slot)) : 0u;
  for (const Z_TextTableText* line : lines) {
    std::u16string text;
    const int32_t kind = Classify(std::u16string(line->text.GetWide(), size_t(line->text.GetLength())), text);
    if (kind >= 1) {
      UIImage* logo = logos_[kind - 1];
      // A logo with no control takes up no room.
      if (!logo) continue;
      Item item;
      // A copy, so one logo can appear on several lines, each with its own position, while the
      // original stays hidden.
      item.picture = std::make_shared<UIImage>(*logo);
      item.picture->Show();
      item.logo = kind - 1;
      item.x = centre;
      item.offset = E;
      items_.push_back(std::move(item));
      E += logo->height + kLineGap;
      continue;
    }
    const bool heading = kind == 0;
    const float size = heading ? kHeadingSize : templateSize_;
    // An empty line becomes an empty item that only adds height. A heading with nothing but its
    // marker lands here too and takes the normal line height.
    if (text.empty()) {
      Item item;
      item.x = centre;
      item.offset = E;
      items_.push_back(std::move(item));
      E += templateSize_ + kLineGap;
      continue;
    }
    UIText model;
    model.SetFont(font);
    model.SetColor(heading ? Z_Color(kHeadingColour) : template_->textColor);
    model.SetHeight(size);
    model.SetHAlign(0);
    model.SetVAlign(1);
    model.SetText(Z_String(text.c_str()));
    Z_ValueList<UIText> wrapped;
    model.WrapLines(templateW_, wrapped, false);
    // Each wrapped piece is its own item: a line broken in three adds 3 * (size + kLineGap) to E.
    for (auto* w = wrapped.Head(); w; w = w->next) {
      Item item;
      item.text = w->value;
      item.heading = heading;
      item.x = centre;
      item.offset = E;
      items_.push_back(std::move(item));
      E += size + kLineGap;
    }
  }
  total_ = E;
}

void CreditsScreen::PlaceItems() {
  for (Item& item : items_) {
    // With scroll_ at 0 the first item starts at the template's lower edge, and a negative scroll_
    // lifts everything. For example, a template at 0.1 with height 0.8, offset 0.05 and scroll_
    // -0.3 gives 0.65.
    const float y = templateY_ + templateH_ + item.offset + scroll_;
    if (item.picture) {
      item.picture->SetPosition(item.x - item.picture->width / 2.0f, y);
    } else {
      Z_Color c = item.text.color;
      c.SetAlpha(1.0f);
      item.text.SetColor(c);
      item.text.SetClipRect(0.0f, 0.0f, 1.0f, 1.0f);
      item.text.SetPosition(item.x, y);
    }
  }
}

void CreditsScreen::OnShow() {
  UIScreen::OnShow();
  closing_ = false;
  F::FadeIn();
  GameAudio::StopMusic(0.0f);
  GameAudio::ClearMusicPlaylist();
  const bool ending = mode_ == 1 || mode_ == 2;
  state_ = ending ? kTitlesIn : kScrolling;
  stateStart_ = 0;
  scrollStart_ = 0;
  // The current sound settings are saved before they are changed, so leaving can restore them.
  savedMute_ = GameAudio::IsSoundEffectsMuted();
  GameAudio::MuteSoundEffects(true, 0.5f);
  savedMusic_ = GameAudio::GetMusicSystemVolume();
  savedDialogue_ = DialogueSpeech::GetVolume();
  if (ending) {
    GameAudio::SetMusicSystemVolume(0.9f, 0.0f);
    DialogueSpeech::SetVolume(1.0f);
  }
  music_ = MusicList(mode_);
  // An ending's music waits until its titles have faded out; Update starts it then.
  if (!ending) StartMusic();
  for (UIImage* l : logos_)
    if (l) l->Hide();
  for (UILabel* t : titles_)
    if (t) {
      t->Hide();
      t->SetTextHeight(kTitleSize);
    }
  // These measurements must be taken before Layout and PlaceItems, which work from them.
  if (template_) {
    template_->Hide();
    templateX_ = template_->position.x;
    templateY_ = template_->position.y;
    templateW_ = template_->width;
    templateH_ = template_->height;
    templateSize_ = template_->textHeight;
  }
  Layout();
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  // The height of one screen pixel as a fraction of the screen, such as 1/1080 or about 0.000926.
  // It is 0 when the height is unknown, and then Update doesn't scroll.
  pixel_ = h > 0 ? 1.0f / float(h) : 0.0f;
  scroll_ = 0.0f;
  ended_ = false;
  PlaceItems();
  // The titles' words live in the front end's shared table, not in the
  // credits' own.
  if (Z_TextTable* table = Z_TextTable::Acquire(kTitleTextTable)) {
    Z_String text;
    Z_TextTable::GetText(table, kTitleText, text);
    if (titles_[0]) titles_[0]->SetText(text);
    text.Clear();
    Z_TextTable::GetText(table, mode_ == 2 ? kEvilSubtitleText : kGoodSubtitleText, text);
    if (titles_[1] && ending) titles_[1]->SetText(text);
    Z_TextTable::Release(table);
  }
  // Update raises the alpha from here, so the titles don't flash up at full strength.
  SetTitleAlpha(0.0f);
}

void CreditsScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (state_ == kTitlesIn || state_ == kTitlesShown || state_ == kTitlesOut) {
    for (UILabel* t : titles_)
      if (t) t->Show();
    // Zero means not started: the fade counts from the first Update, not from OnShow.
    if (stateStart_ == 0) stateStart_ = now;
    const uint32_t elapsed = now - stateStart_;
    if (state_ == kTitlesIn) {
      SetTitleAlpha(float(elapsed) / float(kFadeInMs));
      if (elapsed > kFadeInMs) {
        state_ = kTitlesShown;
        stateStart_ = now;
      }
    } else if (state_ == kTitlesShown) {
      SetTitleAlpha(1.0f);
      if (elapsed > kHoldMs) {
        state_ = kTitlesOut;
        stateStart_ = now;
      }
    } else {
      SetTitleAlpha(1.0f - float(elapsed) / float(kFadeOutMs));
      if (elapsed > kFadeOutMs) {
        for (UILabel* t : titles_)
          if (t) t->Hide();
        scroll_ = 0.0f;
        ended_ = false;
        scrollStart_ = 0;
        state_ = kScrolling;
        StartMusic();
        const int32_t bank = mode_ == 2 ? kEvilEndingBank : kGoodEndingBank;
        StoryVoice& voice = StoryVoice::Get();
        if (voice.load(bank)) {
          uint32_t ms = 0;
          voice.play(bank, uint32_t(kEndingLine), ms);
          voice.unload(bank);
        }
      }
    }
    return;
  }
  if (scrollStart_ == 0) scrollStart_ = now;
  if (ended_) {
    // After the last item has gone, the screen rests for kRestartMs before the roll begins again
    // from the bottom.
    if (uint32_t(now - endTime_) < kRestartMs) return;
    scroll_ = 0.0f;
    ended_ = false;
    scrollStart_ = now;
    PlaceItems();
    return;
  }
  // No screen height: nothing to move by.
  if (!(pixel_ > 0.0f)) return;
  const float distance = float(uint32_t(now - scrollStart_)) * kScrollRate;
  // Returns without touching scrollStart_, so short frames add up until they are worth more than a
  // pixel.
  if (distance <= pixel_) return;
  // Moves by whole pixels: with a pixel of 0.000926, a distance of 0.0025 gives n = 2 and a step
  // of about 0.00185.
  const float n = std::trunc(distance / pixel_);
  scroll_ -= n * pixel_;
  // True once the end of the list is above the template's upper edge. With a height of 0.8 and a
  // total_ of 5, that is when scroll_ falls below -5.8.
  if (scroll_ + templateH_ < -total_) {
    endTime_ = now;
    ended_ = true;
    return;
  }
  PlaceItems();
  scrollStart_ = now;
}

// The order sets what covers what: the screen's own controls, then the rolling items, then the two
// pictures. Those are hidden from the base drawing, so they must be drawn here.
void CreditsScreen::Draw(bool includeHidden) {
  UIScreen::Draw(includeHidden);
  if (!IsCreated() || IsHidden()) return;
  for (Item& item : items_) {
    if (item.picture) item.picture->Draw();
    else item.text.Draw();
  }
  for (UIWidget* w : over_)
    if (w) w->Draw();
}

// Runs from the action queue after an ending's closing fade, which is why it is static and takes
// an argument it ignores.
void CreditsScreen::AfterClose(void*) {
  F::Leave();
  if (F::services.setApplicationState) F::services.setApplicationState(kBattleEndState);
  GameAudio::ResumeAllSounds(0.5f);
}

void CreditsScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // A second press during the fade would restart it and queue the closing action twice.
  if (closing_) return;
  closing_ = true;
  GameAudio::StopMusic(0.0f);
  GameAudio::ClearMusicPlaylist();
  GameAudio::MuteSoundEffects(savedMute_, 0.5f);
  StoryVoice::Get().disable();
  GameAudio::SetMusicSystemVolume(savedMusic_, 2.0f);
  DialogueSpeech::SetVolume(savedDialogue_);
  if (mode_ != 1 && mode_ != 2) {
    F::FadeTo(kOptionsKind);
    return;
  }
  // Input goes off so that nothing else can be pressed while the picture fades.
  ScreenManager::DisableAllInput();
  FadeQuad& fade = FadeQuad::Global();
  // The zero-length fade puts the quad at clear black, so the next one runs from clear to opaque.
  fade.StartFade(0.0f, 0.0f, 0.0f, 0.0f, 0);
  fade.StartFade(0.0f, 0.0f, 0.0f, 1.0f, 500);
  // AfterClose waits until no fade is running, so the state changes behind a black screen.
  F::QueueAction(&AfterClose, &F::NoFadeRunning, F::kDerive, this);
}
