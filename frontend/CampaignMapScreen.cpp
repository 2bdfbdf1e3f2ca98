/*
 * Turns the profile's mission progress into a state for each mission and the state into the look
 * of its button, then animates whatever the pointer changes. CreateFromDefinition looks the
 * controls up once; a missing one is null, so uses test for it. OnShow must run before the frame
 * updates, because it records the button positions and sizes that Place scales from. Hovering only
 * sets targets and files a narration request, which Update carries out by the clock. A click on an
 * open mission sets starting_, which blocks further input, and queues StartSelected behind a fade
 * to black.
 */
#include "frontend/CampaignMapScreen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "frontend/StoryVoice.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/FadeQuad.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEffect.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;
using CM = CampaignMapScreen;

// Linear from one value to another at rate (of the whole change) per
// millisecond; the elapsed time is a wrap-safe 32-bit difference.
float MapStep(float from, float to, uint32_t start, uint32_t now, float rate) {
  const float t = float(uint32_t(now - start)) * rate;
  // Returning the target itself matters: Update stops animating when value and target compare
  // equal. At 0.01 per millisecond, 1.0 to 1.3 gives 1.15 after 50 ms and exactly 1.3 from 100 ms
  // on.
  if (t >= 1.0f) return to;
  return from + (to - from) * t;
}

// The signed difference survives the clock's wrap: with at 0xFFFFFFF0 and now 0x10 it is 32, so
// the time has passed. It holds while the two lie less than 2^31 ms apart.
bool MapTimePassed(uint32_t now, uint32_t at) { return int32_t(now - at) >= 0; }

// Without a profile no mission counts as done.
bool MissionDone(const PlayerProfile* p, int32_t m) { return p && p->IsProgressBitSet(m); }

// A prerequisite is met when it is none (-1) or a mission of the set; any
// other value is never met.
bool PrerequisiteMet(int32_t prerequisite, const bool (&set)[CM::kMissions]) {
  if (prerequisite == -1) return true;
  if (prerequisite < 0 || prerequisite >= CM::kMissions) return false;
  return set[prerequisite];
}

bool PrerequisitesMet(const Table108Record& r, const bool (&set)[CM::kMissions]) {
  // A record whose prerequisites are all -1 passes with any set, so such a mission is open before
  // any progress.
  for (int32_t p : r.prerequisites)
    if (!PrerequisiteMet(p, set)) return false;
  return true;
}

// The text an interface text record names, from the interface text table.
Z_String MapInterfaceText(int32_t record) {
  // The lookup has two steps: the record gives only a number, and the table gives the string under
  // it. If either is missing the result stays empty, which MissionTitle reports as false.
  Z_String out;
  const ValueRecord* r = GetInterfaceTextRecord(record);
  if (!r || !r->present) return out;
  if (Z_TextTable* table = Z_TextTable::Acquire(DialogueSpeech::kInterfaceTextTable)) {
    Z_TextTable::GetText(table, uint32_t(r->value1.Int()), out);
    Z_TextTable::Release(table);
  }
  return out;
}

// A picture control takes another image (an image or a label's).
void SetMapPicture(UIWidget* w, int32_t image) {
  // A null or any other kind of widget fails both casts and is left alone.
  if (auto* i = dynamic_cast<UIImage*>(w)) i->SetImageIndex(image);
  else if (auto* l = dynamic_cast<UILabel*>(w)) l->SetImageIndex(image);
}

float MapRenderHeight() {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  return float(h);
}

}  // namespace

void (*CampaignMapScreen::setGameDifficulty)(int32_t) = nullptr;

CampaignMapScreen* CampaignMapScreen::Instance() {
  // Null when there is no such screen or it is of another class, so callers must test the result.
  return dynamic_cast<CampaignMapScreen*>(ScreenManager::PeekScreen(F::kCampaignMap));
}

Z_Random& CampaignMapScreen::LocalRandom() {
  // Seeded from the clock on the first call only; later calls continue the same sequence.
  static Z_Random random = [] {
    Z_Random r;
    r.Seed(F::Now());
    return r;
  }();
  return random;
}

const Table108Record* CampaignMapScreen::Mission(int32_t mission) {
  if (mission < 0 || mission >= kMissions) return nullptr;
  const Table108Record* r = GetCampaignMissionRecord(mission);
  return r && r->present ? r : nullptr;
}

bool CampaignMapScreen::MissionTitle(int32_t mission, Z_String& out) {
  const Table108Record* r = Mission(mission);
  // The output is overwritten on failure too, with an empty string.
  out = r ? MapInterfaceText(r->titleTextRecord) : Z_String();
  return !out.IsEmpty();
}

// No side chosen shows the good side.
bool CampaignMapScreen::EvilSide() { return F::campaignSide == 1; }

bool CampaignMapScreen::CreateFromDefinition(uint32_t handle) {
  // Clearing first means a failed build leaves no pointers from an earlier one. Below, a control
  // of an unexpected type becomes null through its cast, the same as a missing one.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  for (int32_t m = 0; m < kMissions; ++m) buttons_[m] = GetControlById(kButtons[m]);
  for (int32_t e = 0; e < kEffectCount; ++e) effects_[e] = dynamic_cast<UIEffect*>(GetControlById(kEffects[e]));
  for (int32_t o = 0; o < 7; ++o) overlays_[o] = GetControlById(kOverlays[o]);
  background_ = GetControlById(kBackground);
  sidePicture_ = GetControlById(kSidePicture);
  title_ = dynamic_cast<UILabel*>(GetControlById(kTitle));
  description_ = dynamic_cast<UILabel*>(GetControlById(kDescription));
  difficulty_ = dynamic_cast<UIDropDownList*>(GetControlById(kDifficulty));
  return true;
}

void CampaignMapScreen::Release() {
  UIScreen::Release();
  // These pointers are only borrowed from the screen's controls, so they are dropped here and not
  // deleted.
  for (UIWidget*& b : buttons_) b = nullptr;
  for (UIEffect*& e : effects_) e = nullptr;
  for (UIWidget*& o : overlays_) o = nullptr;
  background_ = sidePicture_ = nullptr;
  title_ = description_ = nullptr;
  difficulty_ = nullptr;
}

UIEffect* CampaignMapScreen::EffectOf(int32_t m) const {
  // Mission 9 maps to effect 0 and mission 18 to effect 9; missions outside that range get null.
  const int32_t e = m - kFirstEffectMission;
  return e >= 0 && e < kEffectCount ? effects_[e] : nullptr;
}

void CampaignMapScreen::RestartEffects() {
  for (UIEffect* e : effects_)
    if (e) e->RestartEffect();
}

void CampaignMapScreen::Place(int32_t m, float scale) {
  UIWidget* b = buttons_[m];
  if (!b) return;
  // Scaling keeps the button's centre still and always starts from the base size, so repeated
  // calls don't add up. A 100 by 50 button at (10, 20) scaled by 1.3 becomes 130 by 65 at (-5,
  // 12.5), with its centre still at (60, 45).
  const float w = baseW_[m] * scale, h = baseH_[m] * scale;
  b->SetSize(w, h);
  b->SetPosition(baseX_[m] - (w - baseW_[m]) / 2.0f, baseY_[m] - (h - baseH_[m]) / 2.0f);
}

void CampaignMapScreen::Grow(int32_t m, float to) {
  // Hover passes -1 when no mission was hovered before, and this drops it. Starting from the
  // present scale lets a button turn back halfway through growing without a jump; Update does the
  // actual moving.
  if (m < 0 || m >= kMissions) return;
  scaleFrom_[m] = scale_[m];
  scaleTo_[m] = to;
  scaleStart_[m] = now_;
}

void CampaignMapScreen::ApplySideLayout() {
  const bool evil = EvilSide();
  SetMapPicture(background_, evil ? kEvilMap : kGoodMap);
  SetMapPicture(sidePicture_, evil ? kEvilEmblem : kGoodEmblem);
  for (int32_t m = 0; m < kMissions; ++m) {
    // Missions 9 to 18 belong to the evil side, and 0 to 8, 19 and 20 to the good one. Each button
    // of the shown side gets the available face for now; in OnShow, RefreshMissionStates runs
    // afterwards and sets the real looks.
    const bool evilMission = m >= 9 && m <= 18;
    if (evilMission != evil || !buttons_[m]) continue;
    if (auto* label = dynamic_cast<UILabel*>(buttons_[m])) label->SetImageIndex(evil ? kEvilFaces[0] : kGoodFaces[0]);
    buttons_[m]->Show();
    buttons_[m]->Enable();
  }
}

void CampaignMapScreen::ApplyLook(int32_t m) {
  UIWidget* b = buttons_[m];
  UIEffect* effect = EffectOf(m);
  const int32_t s = state_[m];
  if (s == kHidden) {
    if (b) {
      b->Hide();
      b->Disable();
    }
    if (effect) effect->RestartEffect();
    return;
  }
  const Z_Color colour = s == kAvailable ? Z_Color(1.0f, 1.0f, 1.0f, 1.0f) : Z_Color(0.5f, 0.5f, 0.5f, 1.0f);
  if (b) {
    // The state is the index into the three faces. Hidden, which is 3, would run past the end, but
    // it has already returned above.
    if (auto* label = dynamic_cast<UILabel*>(b)) label->SetImageIndex(EvilSide() ? kEvilFaces[s] : kGoodFaces[s]);
    b->SetColor(colour);
    b->Show();
    b->Enable();
  }
  if (effect) {
    effect->StopEffect();
    effect->SetColor(colour);
  }
}

void CampaignMapScreen::RefreshMissionStates() {
  // All start hidden, so missions that the passes below skip, for lack of a record or for being on
  // the other side, stay that way.
  for (int32_t m = 0; m < kMissions; ++m) {
    state_[m] = kHidden;
    ApplyLook(m);
  }
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  // The other side's missions: side 1 on the evil map, side 2 on the good one.
  const int32_t otherSide = EvilSide() ? 1 : 2;
  // Two sets keep the passes apart: completed holds only what is won, while working also takes in
  // the available missions. With a chain A, B, C, D and only A won, B is available, C is coming
  // next and D stays hidden.
  bool completed[kMissions] = {}, working[kMissions] = {};
  for (int32_t m = 0; m < kMissions; ++m) completed[m] = working[m] = MissionDone(p, m);
  for (int32_t m = 0; m < kMissions; ++m) {
    const Table108Record* r = Mission(m);
    if (!r || r->side == otherSide) continue;
    if (completed[m]) {
      state_[m] = kCompleted;
    } else if (PrerequisitesMet(*r, completed)) {
      state_[m] = kAvailable;
      working[m] = true;
    }
  }
  // Coming-next missions are not added to working, so this pass opens one step ahead and no more,
  // whatever the order of the indices.
  for (int32_t m = 0; m < kMissions; ++m) {
    const Table108Record* r = Mission(m);
    if (!r || r->side == otherSide || state_[m] != kHidden) continue;
    if (PrerequisitesMet(*r, working)) state_[m] = kComingNext;
  }
  for (int32_t m = 0; m < kMissions; ++m) ApplyLook(m);
}

void CampaignMapScreen::ShowOverlays() {
  // Hiding all of them first lets Update call this every frame and follow any change of side or
  // progress.
  for (UIWidget* o : overlays_)
    if (o) o->Hide();
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  auto show = [this](int i, bool on) {
    if (on && overlays_[i]) overlays_[i]->Show();
  };
  if (!EvilSide()) {
    // Each side has one overlay that is always on, 0 here and 4 for evil; the others appear as
    // particular missions are won, and overlay 5 needs both 15 and 16.
    show(0, true);
    show(1, MissionDone(p, 5));
    show(2, MissionDone(p, 1));
  } else {
    show(4, true);
    show(3, MissionDone(p, 10));
    show(5, MissionDone(p, 16) && MissionDone(p, 15));
    show(6, MissionDone(p, 17));
  }
}

void CampaignMapScreen::OnShow() {
  UIScreen::OnShow();
  now_ = F::Now();
  starting_ = false;
  pulsing_ = false;
  for (int32_t m = 0; m < kMissions; ++m) {
    scale_[m] = scaleFrom_[m] = scaleTo_[m] = 1.0f;
    scaleStart_[m] = now_;
    // Each mission draws its own delay of 3 to 9 seconds, so the effects don't all restart
    // together.
    nextEffect_[m] = now_ + uint32_t(LocalRandom().Range(kEffectMinMs, kEffectMaxMs));
  }
  hovered_ = selected_ = -1;
  pendingBank_ = pendingLine_ = narrationBank_ = narrationLine_ = -1;
  showing_ = false;
  finished_ = true;
  if (UIWidget* layout = GetControlById(kSideLayout)) {
    layout->Hide();
    layout->Disable();
  }
  // The base is read back from the control itself. Taking a button left at 1.3 as its base would
  // enlarge it again at every show: 100 wide, then 130, then 169. A base width of 0 means none has
  // been taken yet.
  for (int32_t m = 0; m < kMissions; ++m) {
    if (UIWidget* b = buttons_[m]) {
      // Back to its own size first when an earlier show left it grown.
      if (baseW_[m] > 0.0f) Place(m, 1.0f);
      baseX_[m] = b->position.x;
      baseY_[m] = b->position.y;
      baseW_[m] = b->width;
      baseH_[m] = b->height;
      b->Hide();
      b->Disable();
    }
  }
  fade_ = fadeFrom_ = fadeTo_ = 0.0f;
  fadeStart_ = now_;
  // Alpha 0 matches fade_, so neither title nor emblem shows until a mission is hovered.
  if (title_) title_->SetTextColor(Z_Color(1.0f, 1.0f, 1.0f, 0.0f));
  if (sidePicture_) sidePicture_->SetColor(Z_Color(1.0f, 1.0f, 1.0f, 0.0f));
  if (description_) {
    description_->ClearText();
    description_->lines.RemoveAll();
  }
  ApplySideLayout();
  F::FadeIn();
  if (EvilSide())
    for (UIEffect* e : effects_)
      if (e) e->StopEffect();
  const PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (difficulty_ && p) difficulty_->SetSelection(std::clamp(p->CampaignDifficulty(), 0, 3));
  RefreshMissionStates();
  ShowOverlays();
  InGameInterface::FadeConsoleOut();
  InGameInterface::SuspendHud();
}

void CampaignMapScreen::OnHide() {
  // However the screen comes to be hidden, its voice bank is given back here.
  StopNarration();
  UIScreen::OnHide();
}

// The voice goes quiet first, then the bank it played from is given back.
void CampaignMapScreen::StopNarration() {
  // This also cancels a request still waiting, so a caller that wants a new narration must call
  // RequestNarration afterwards, as Hover does.
  pendingBank_ = pendingLine_ = -1;
  StoryVoice& voice = StoryVoice::Get();
  voice.disable();
  if (heldBank_ >= 0) voice.unload(heldBank_);
  heldBank_ = -1;
}

void CampaignMapScreen::RequestNarration() {
  if (narrationBank_ < 0) return;
  // The pending pair is used up when played, while the narration pair is kept so that a restarted
  // description can ask for it again. A bank below 0 means the mission has no narration.
  pendingBank_ = narrationBank_;
  pendingLine_ = narrationLine_;
  pendingSince_ = now_;
}

float CampaignMapScreen::DescriptionOffset() const { return description_ ? description_->offsetY : 0.0f; }

// The label wraps the text and breaks its lines at each "<br>".
void CampaignMapScreen::SetDescription(const Z_String& text) {
  if (!description_) return;
  description_->ClearText();
  description_->SetText(text);
}

void CampaignMapScreen::RestartDescription() {
  showing_ = true;
  finished_ = false;
  // Scrolling counts from this moment, so the time before the restart causes no jump.
  scrollTime_ = now_;
  if (!description_) return;
  description_->SetOffsetY(kDescriptionStart);
  description_->PlaceLines();
  // The lines begin transparent and get their real alpha from FadeDescriptionLines on the next
  // update.
  for (auto* l = description_->lines.Head(); l; l = l->next)
    l->value.SetColor(Z_Color(descriptionGrey_, descriptionGrey_, descriptionGrey_, 0.0f));
}

void CampaignMapScreen::Hover(int32_t m) {
  // Moving within the same button must not restart its text, fade and narration.
  if (m == hovered_) return;
  if (m < 0) {
    if (!showing_ && hovered_ < 0) return;
    Grow(hovered_, 1.0f);
    // The fade starts from the present alpha, so leaving during a fade-in doesn't flash.
    fadeFrom_ = fade_;
    fadeTo_ = 0.0f;
    fadeStart_ = now_;
    StopNarration();
    showing_ = false;
    finished_ = true;
    hovered_ = -1;
    return;
  }
  const Table108Record* r = Mission(m);
  if (title_) title_->SetText(r ? MapInterfaceText(r->titleTextRecord) : Z_String());
  narrationBank_ = narrationLine_ = -1;
  if (state_[m] == kComingNext) {
    // The missions still to do, a line each.
    Z_String text;
    FrontEndLooks::GetScreenText(this, kMissingMissionsText, text);
    text.Append(Z_String(u"<br>"));
    const PlayerProfile* p = ProfileManager::GetCurrentProfile();
    // A prerequisite of -1 has no record and is passed over, as is one already won. With
    // prerequisites 5, -1 and 1, and 5 won, only the title of mission 1 is listed.
    for (int32_t i = 0; r && i < 3; ++i) {
      const int32_t pre = r->prerequisites[i];
      const Table108Record* needed = Mission(pre);
      if (!needed || MissionDone(p, pre)) continue;
      text.Append(MapInterfaceText(needed->titleTextRecord));
      text.Append(Z_String(u"<br>"));
    }
    SetDescription(text);
    StopNarration();
  } else {
    SetDescription(r ? MapInterfaceText(r->descriptionTextRecord) : Z_String());
    StopNarration();
    // Without a usable line record narrationBank_ keeps the -1 set above, and RequestNarration
    // below then does nothing.
    if (r && r->narration >= 0) {
      if (const MusicRecord* line = GetDialogueLineRecord(r->narration); line && line->present) {
        narrationBank_ = line->field1;
        narrationLine_ = line->field2;
      }
    }
  }
  descriptionGrey_ = state_[m] == kAvailable ? 1.0f : 0.85f;
  RestartDescription();
  RequestNarration();
  // The old button must shrink before hovered_ takes the new index below, or it would stay
  // enlarged.
  Grow(hovered_, 1.0f);
  Grow(m, kHoverScale);
  fadeFrom_ = fade_;
  fadeTo_ = 1.0f;
  fadeStart_ = now_;
  hovered_ = m;
}

void CampaignMapScreen::OnMouseMove(float x, float y, uint32_t modifiers) {
  UIScreen::OnMouseMove(x, y, modifiers);
  if (!IsInputEnabled() || starting_) return;
  now_ = F::Now();
  int32_t over = -1;
  // Where buttons overlap, the lowest index wins. Hidden missions have their buttons disabled, so
  // they never reach Hover.
  for (int32_t m = 0; m < kMissions && over < 0; ++m) {
    UIWidget* b = buttons_[m];
    if (b && !b->disabled && !b->hidden && b->HitTest(x, y)) over = m;
  }
  Hover(over);
}

void CampaignMapScreen::FadeDescriptionLines() {
  if (!description_) return;
  const float top = description_->position.y, bottom = top + description_->height;
  for (auto* l = description_->lines.Head(); l; l = l->next) {
    const float lineTop = l->value.y, lineBottom = l->value.y + l->value.height;
    const float d = std::min(lineTop - top, bottom - lineBottom);
    const float edge = d <= 0.0f ? 0.0f : (d < kEdge ? d * kEdgeFactor : 1.0f);
    l->value.SetColor(Z_Color(descriptionGrey_, descriptionGrey_, descriptionGrey_, std::clamp(fade_ * edge, 0.0f, 1.0f)));
  }
}

void CampaignMapScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  now_ = now;
  ShowOverlays();
  const bool evil = EvilSide();
  for (int32_t m = 0; m < kMissions; ++m) {
    // A coming-next button keeps its size: Grow may set its target, but the step towards it is
    // skipped here.
    if (state_[m] == kComingNext) continue;
    if (!evil && MapTimePassed(now, nextEffect_[m])) {
      if (UIEffect* e = EffectOf(m)) e->RestartEffect();
      nextEffect_[m] = now + uint32_t(LocalRandom().Range(kEffectMinMs, kEffectMaxMs));
    }
    if (scale_[m] != scaleTo_[m]) {
      scale_[m] = MapStep(scaleFrom_[m], scaleTo_[m], scaleStart_[m], now, kScaleRate);
      Place(m, scale_[m]);
    }
  }
  // At 0.0025 per millisecond a full fade takes 400 ms, and the title, the emblem and the
  // description lines share its value.
  if (fade_ != fadeTo_) fade_ = MapStep(fadeFrom_, fadeTo_, fadeStart_, now, kFadeRate);
  if (title_) title_->SetTextColor(Z_Color(1.0f, 1.0f, 1.0f, fade_));
  if (sidePicture_) sidePicture_->SetColor(Z_Color(1.0f, 1.0f, 1.0f, fade_));

  if (pendingBank_ >= 0 && uint32_t(now - pendingSince_) > kNarrationDelayMs) {
    // Copied first, because StopNarration clears the pending pair.
    const int32_t bank = pendingBank_, line = pendingLine_;
    StopNarration();
    StoryVoice& voice = StoryVoice::Get();
    // The bank is recorded as held only once loaded, so StopNarration unloads just what was taken.
    // If loading fails, the request is simply dropped.
    if (voice.load(bank)) {
      heldBank_ = bank;
      uint32_t ms = 0;
      voice.play(bank, uint32_t(line), ms);
    }
  }

  if (showing_ && description_) {
    if (!finished_) {
      // Whole pixels only: the time runs on until a pixel's worth is due.
      const float height = MapRenderHeight();
      // On a screen 1000 pixels high this is 0.02 pixels per millisecond. With 16 ms frames
      // nothing moves at 16, 32 and 48 ms, then 1.28 is floored to one pixel at 64 ms and the
      // count starts again. A height of 0 gives no movement, which also keeps the division below
      // from being reached.
      const float pixels = height > 0.0f ? std::floor(float(uint32_t(now - scrollTime_)) * kScrollRate * height) : 0.0f;
      if (pixels >= 1.0f) {
        description_->SetOffsetY(description_->offsetY - pixels / height);
        description_->PlaceLines();
        scrollTime_ = now;
      }
      const auto* last = description_->lines.Tail();
      // Finished once the bottom of the last line is above the top of the label; a description
      // without lines finishes at once.
      if (!last || last->value.y + last->value.height < description_->position.y) {
        finished_ = true;
        finishedAt_ = now;
      }
      FadeDescriptionLines();
    } else if (uint32_t(now - finishedAt_) >= kRestartDelayMs) {
      // The text loops for as long as the mission stays hovered. The narration is requested again
      // too, and when its delay runs out it replaces any voice still playing.
      RestartDescription();
      RequestNarration();
    }
  }

  // Mission 4 draws the eye while it waits and nothing else scales it.
  const bool still = scale_[kPulsingMission] == 1.0f && scaleTo_[kPulsingMission] == 1.0f;
  if (!evil && state_[kPulsingMission] == kAvailable && still) {
    const float phase = float(now) * kPulsePhaseRate;
    const float level = std::clamp((std::sin(phase) + 1.0f) / 2.0f, 0.0f, 1.0f);
    // The pulse begins only near the bottom of the wave and while it rises, so the button starts
    // at no more than 1.05 times its size instead of jumping.
    if (!pulsing_ && level <= 0.1f && std::cos(phase) > 0.0f) pulsing_ = true;
    // The size swings between 1 and 1.5. Place is called directly and scale_ stays at 1, which
    // keeps the still test true while pulsing.
    if (pulsing_) Place(kPulsingMission, 1.0f + level / 2.0f);
  } else if (pulsing_) {
    pulsing_ = false;
    // Hovering or a change of state ends the pulse, and the button returns to the scale the hover
    // animation holds.
    Place(kPulsingMission, scale_[kPulsingMission]);
  }
}

void CampaignMapScreen::StartSelected(void* screen) {
  auto* self = static_cast<CampaignMapScreen*>(screen);
  // This runs later from the action queue, so the mission is looked up again from selected_.
  const Table108Record* r = self ? Mission(self->selected_) : nullptr;
  if (!r) return;
  const Z_String level(r->levelPath), script(r->scriptPath);
  F::StartLocalGame(level.GetNarrow(), script.GetNarrow(), r->side);
}

void CampaignMapScreen::ResetYes(int32_t) {
  InGameInterface::HideMessageBox();
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (p) {
    p->ResetProgress();
    p->changed = 1;
    ProfileManager::SaveChangedProfiles();
  }
  // The message box calls a plain function, so the screen has to be found again, and it may be
  // absent.
  if (CampaignMapScreen* screen = Instance()) screen->RefreshMissionStates();
}

void CampaignMapScreen::ResetNo(int32_t) { InGameInterface::HideMessageBox(); }

void CampaignMapScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  // A second click during the fade would otherwise queue a second start.
  if (!widget || kind != kEventButtonClicked || starting_) return;
  for (int32_t m = 0; m < kMissions; ++m) {
    if (widget->id != kButtons[m]) continue;
    if (state_[m] == kComingNext || state_[m] == kHidden || !Mission(m)) return;
    selected_ = m;
    PlayerProfile* p = ProfileManager::GetCurrentProfile();
    int32_t d = difficulty_ ? difficulty_->FirstSelected() : -1;
    // No entry chosen: the profile's own difficulty.
    if (d < 0) d = p ? p->CampaignDifficulty() : 1;
    // The value may come from the profile, so it is limited to 0..3 whatever its source. Without a
    // list choice or a profile it is 1.
    d = std::clamp(d, 0, 3);
    if (setGameDifficulty) setGameDifficulty(d);
    if (p) {
      p->SetCampaignDifficulty(d);
      // Only marked as changed here; unlike ResetYes, this path doesn't call the save itself.
      p->changed = 1;
    }
    starting_ = true;
    StopNarration();
    ScreenManager::DisableAllInput();
    FadeQuad& fade = FadeQuad::Global();
    // The zero-length fade to alpha 0 sets a clear starting point, and the next one darkens to
    // black over 500 ms.
    fade.StartFade(0.0f, 0.0f, 0.0f, 0.0f, 0);
    fade.StartFade(0.0f, 0.0f, 0.0f, 1.0f, kStartFadeMs);
    // The queue keeps a pointer to this screen, so the screen must live until the action has run.
    F::QueueAction(&StartSelected, &F::NoFadeRunning, F::kDerive, this);
    return;
  }
  switch (widget->id) {
    case kBack: F::FadeTo(kSinglePlayerKind); break;
    // Asking changes nothing yet; progress is reset only if ResetYes is called.
    case kReset: {
      Z_String text;
      FrontEndLooks::GetScreenText(this, kResetQuestionText, text);
      InGameInterface::ShowYesNo(std::u16string(text.GetWide(), size_t(text.GetLength())), &ResetYes, &ResetNo, false,
                                 false, false);
      break;
    }
    case kSideLayout: ApplySideLayout(); break;
    default: break;
  }
}

void CampaignMapScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // Once a mission is starting, leaving for the single-player menu would compete with the queued
  // start.
  if (starting_) return;
  F::FadeTo(kSinglePlayerKind);
}
