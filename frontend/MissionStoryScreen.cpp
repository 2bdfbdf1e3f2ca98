/*
 * Drives the scroll as a chain of steps. OnShow asks for the mission, saves the sound settings,
 * measures the text and starts the narration, whose length becomes duration_. Update moves the
 * text by the elapsed time. Update and the input handlers end in Finish, which restores the sounds
 * and queues AfterStory behind the fade. A mission without a story skips this: OnShow queues
 * NoStory instead and marks the screen finished.
 */
#include "frontend/MissionStoryScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/DialogueSpeech.h"
#include "frontend/StoryVoice.h"
#include "audio/GameAudio.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/CreditsScreen.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/FadeQuad.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
using MS = MissionStoryScreen;

// A screen fraction on the current screen's whole pixels (as it is without
// a screen).
float StoryWholePixels(float v) {
  // Offsets are fractions of the screen height, so the rounding goes through pixels: with h = 600,
  // 0.1234 is 74.04 pixels, becomes 74 and returns as 0.1233.
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  if (h <= 0) return v;
  return std::round(v * float(h)) / float(h);
}

// Empty when the record is absent or not marked present, or when the table can't be acquired. An
// acquired table must be released before the return.
Z_String StoryInterfaceText(int32_t record) {
  Z_String out;
  const ValueRecord* r = GetInterfaceTextRecord(record);
  if (!r || !r->present) return out;
  if (Z_TextTable* table = Z_TextTable::Acquire(DialogueSpeech::kInterfaceTextTable)) {
    Z_TextTable::GetText(table, uint32_t(r->value1.Int()), out);
    Z_TextTable::Release(table);
  }
  return out;
}

void SetStoryState(int32_t state) {
  if (F::services.setApplicationState) F::services.setApplicationState(state);
}

}  // namespace

int32_t (*MissionStoryScreen::missionNumber)() = nullptr;

MissionStoryScreen* MissionStoryScreen::Instance() {
  return dynamic_cast<MissionStoryScreen*>(ScreenManager::PeekScreen(F::kMissionStory));
}

// The tutorials (21..24) and anything outside the table have none; nor has
// a mission without its record.
bool MissionStoryScreen::HasStory(int32_t mission) {
  if (mission < 0 || mission > 20) return false;
  const Table108Record* r = GetCampaignMissionRecord(mission);
  return r && r->present;
}

// Releases first, so a failed base creation leaves text_ and window_ null instead of pointing at
// earlier controls.
bool MissionStoryScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  text_ = dynamic_cast<UILabel*>(GetControlById(kText));
  window_ = GetControlById(kWindow);
  for (int32_t id : kDecorations) GetControlById(id);
  return true;
}

void MissionStoryScreen::Release() {
  UIScreen::Release();
  text_ = nullptr;
  window_ = nullptr;
}

float MissionStoryScreen::Offset() const { return text_ ? text_->offsetY : 0.0f; }

void MissionStoryScreen::NoStory(void*) {
  F::Leave();
  SetStoryState(kBattleEndState);
  GameAudio::StopAllSounds(0.5f);
  F::returnToCampaign = 1;
}

void MissionStoryScreen::OnShow() {
  UIScreen::OnShow();
  // The same object may be shown again, so the previous run's end flags and length must go before
  // Update looks at them.
  reached_ = finished_ = false;
  duration_ = 0;
  mission_ = missionNumber ? missionNumber() : -1;
  if (!HasStory(mission_)) {
    // Straight on to the battle's end, once the push that showed it is over.
    finished_ = true;
    F::QueueAction(&NoStory, nullptr, F::kImmediate, this);
    return;
  }
  const Table108Record* r = GetCampaignMissionRecord(mission_);
  dialogue_ = r->storyDialogue;
  F::FadeIn();
  // The front end's flags: the interface takes the player's keys and mouse
  // again (the battle's end took them) for the screens over the battle.
  InGameInterface::frontEndMode = 1;
  InGameInterface::fullScreenMenuUp = 1;
  InGameInterface::inputEnabled = 1;

  // Both settings are read before they are changed, since Finish puts the saved values back. The
  // minimum can lower the music but not raise it: 0.8 drops to 0.3, while 0.2 stays 0.2.
  savedMute_ = GameAudio::IsSoundEffectsMuted();
  GameAudio::MuteSoundEffects(true, kMuteFade);
  savedMusic_ = GameAudio::GetMusicSystemVolume();
  GameAudio::SetMusicSystemVolume(std::min(savedMusic_, kMusicCeiling), kMusicFade);

  if (text_) {
    text_->SetText(StoryInterfaceText(r->storyTextRecord));
    const float label = text_->height, textHeight = text_->GetTextHeight();
    const float window = window_ ? window_->height : label;
    // The two offsets mirror each other around zero. With a label of 0.1, a text of 0.9 and a
    // window of 0.6, the scroll runs from 0.5 - 0.3 = 0.2 to -0.2.
    start_ = StoryWholePixels((label + textHeight) / 2.0f - window / 2.0f);
    end_ = StoryWholePixels(window / 2.0f - (label + textHeight) / 2.0f);
    text_->SetOffsetY(start_);
    text_->PlaceLines();
    text_->Show();
  }

  // The narration's length sets the pace; its bank is held only to start it.
  const MusicRecord* line = GetDialogueLineRecord(dialogue_);
  StoryVoice& voice = StoryVoice::Get();
  const bool loaded = line && line->present && voice.load(line->field1);
  if (loaded) {
    if (!voice.play(line->field1, uint32_t(line->field2), duration_)) duration_ = 0;
    voice.unload(line->field1);
  }
  // Taken after the voice was started, so the time spent loading it doesn't count as scrolled
  // time.
  startTime_ = F::Now();
  if (F::services.trace) {
    char text[96];
    std::snprintf(text, sizeof text, "mission %d, line %d%s, narration %u ms", mission_, dialogue_,
                  loaded ? "" : " (no voice)", duration_);
    F::services.trace("story", text);
  }
}

void MissionStoryScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  if (finished_) return;
  // The end takes two updates: one sets reached_, the next calls Finish.
  if (reached_) {
    Finish();
    return;
  }
  // No narration (or one that failed) ends the story at the next update.
  if (duration_ == 0) {
    reached_ = true;
    return;
  }
  // The unsigned subtraction stays right when the clock wraps: from 4294967290 to 10 is 16 ms.
  // With a duration of 20000 ms, 5000 ms give f = 0.25, which puts a scroll from 0.2 to -0.2 at
  // 0.1.
  const float f = float(uint32_t(now - startTime_)) / float(duration_);
  if (f > 1.0f) {
    reached_ = true;
    return;
  }
  if (text_) {
    text_->SetOffsetY(StoryWholePixels(start_ + f * (end_ - start_)));
    text_->PlaceLines();
  }
}

// Missions 8 and 18 mark their campaign's end in the current profile, if there is one, and go to
// the credits. Other missions enter the battle-end state.
void MissionStoryScreen::AfterStory(void* screen) {
  auto* self = static_cast<MissionStoryScreen*>(screen);
  const int32_t mission = self ? self->mission_ : -1;
  if (mission == kGoodLastMission || mission == kEvilLastMission) {
    if (PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
      p->unlocks[mission == kGoodLastMission ? PlayerProfile::kGoodCampaignEnded : PlayerProfile::kEvilCampaignEnded] = 1;
      p->changed = 1;
      ProfileManager::SaveChangedProfiles();
    }
    GameAudio::StopAllSounds(0.5f);
    F::returnToCampaign = 1;
    F::Leave();
    CreditsScreen::SetMode(mission == kGoodLastMission ? 1 : 2);
    F::GoTo(F::kCredits);
    return;
  }
  F::Leave();
  SetStoryState(kBattleEndState);
  GameAudio::StopAllSounds(0.5f);
}

void MissionStoryScreen::Finish() {
  // Several inputs and Update can arrive here during one showing. Without a story finished_ is set
  // from the start, so a key press can't put back sound settings that this showing never saved.
  if (finished_) return;
  finished_ = true;
  GameAudio::MuteSoundEffects(savedMute_, kMuteFade);
  GameAudio::SetMusicSystemVolume(savedMusic_, kMusicBackFade);
  StoryVoice::Get().disable();
  ScreenManager::DisableAllInput();
  FadeQuad& fade = FadeQuad::Global();
  // The first fade has no length and sets the quad clear, the state from which the second darkens
  // it over 500 ms. AfterStory is queued on NoFadeRunning, so it waits for that to end.
  fade.StartFade(0.0f, 0.0f, 0.0f, 0.0f, 0);
  fade.StartFade(0.0f, 0.0f, 0.0f, 1.0f, kFinishFadeMs);
  F::QueueAction(&AfterStory, &F::NoFadeRunning, F::kDerive, this);
}

void MissionStoryScreen::OnLButtonDown(float x, float y, uint32_t modifiers) {
  UIScreen::OnLButtonDown(x, y, modifiers);
  Finish();
}

// Among the characters only Space finishes it.
void MissionStoryScreen::OnChar(uint32_t character) {
  UIScreen::OnChar(character);
  if (character == u' ') Finish();
}

void MissionStoryScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  Finish();
}

void MissionStoryScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Finish();
}
