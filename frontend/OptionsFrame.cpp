/*
 * Runs the options frame: it switches between the pages by tab, creates and deletes profiles, and
 * leaves for the main menu. The static currentPage ties it together, since saving, the delete
 * button and both dialog steps use it to find the page to work on. A button click first saves the
 * shown page and only then acts. Creating and deleting are split in two: the click queues a step
 * and opens a dialog, and the step does the work later.
 */
#include "frontend/OptionsFrame.h"

#include "foundation/Z_String.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/OptionPage.h"
#include "frontend/ProfileLists.h"
#include "frontend/ProfileNameDialog.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIDropDownList.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

int32_t OptionsFrame::currentPage = OptionsFrame::kProfilePage;
void (*OptionsFrame::setCreditsMode)(int32_t) = nullptr;

namespace {

// Parallel to kFramePages: a tab and its page share the same index, so both tables must be changed
// together.
constexpr int32_t kFrameTabs[6] = {OptionsFrame::kProfileTab, OptionsFrame::kKeysTab,    OptionsFrame::kSoundTab,
                                   OptionsFrame::kMusicTab,   OptionsFrame::kReplaysTab, OptionsFrame::kCreditsTab};
constexpr int32_t kFramePages[6] = {OptionsFrame::kProfilePage, OptionsFrame::kKeysPage,   OptionsFrame::kSoundPage,
                                    OptionsFrame::kMusicPage,   OptionsFrame::kReplayPage, OptionsFrame::kCreditsPage};

OptionsFrame* TheFrame() {
  return dynamic_cast<OptionsFrame*>(ScreenManager::PeekScreen(15));
}

void FrameEnable(UIWidget* w, bool on) {
  if (!w) return;
  if (on) w->Enable();
  else w->Disable();
}

int32_t ProfileCount() {
  int32_t n = 0;
  // The walk's position is kept by ProfileManager, not here, so calling this inside another
  // FirstProfile/NextProfile loop would disturb that loop.
  for (PlayerProfile* p = ProfileManager::FirstProfile(); p; p = ProfileManager::NextProfile()) ++n;
  return n;
}

// The shown page leaves before the frame does, so the switch after the fade
// takes the frame itself down.
bool LeavePageWhenFaded(void*) { return FrontEndFlow::NoFadeRunning(nullptr); }
void LeavePage(void*) {
  // The keys and credits kinds are tested by number because PageOfKind can answer null for them.
  // For any other current kind nothing is left here.
  if (OptionPage::PageOfKind(FrontEndFlow::CurrentKind()) || FrontEndFlow::CurrentKind() == OptionsFrame::kKeysPage ||
      FrontEndFlow::CurrentKind() == OptionsFrame::kCreditsPage)
    FrontEndFlow::Leave();
}

void LeaveFrame() {
  FrontEndFlow::FadeTo(FrontEndFlow::kMainMenu);
  // Queued last, so it runs first of the three once the fade is over.
  FrontEndFlow::QueueAction(&LeavePage, &LeavePageWhenFaded, FrontEndFlow::kDerive);
}

}  // namespace

bool OptionsFrame::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  if (UIWidget* tab = GetControlById(kProfileTab)) tab->Disable();
  return true;
}

void OptionsFrame::EnableDelete(bool on) {
  if (OptionsFrame* frame = TheFrame()) FrameEnable(frame->GetControlById(kDeleteProfile), on);
}

// Entry 0 of the shown page's chooser is never deleted, nor the only profile.
void OptionsFrame::RefreshDelete() {
  OptionPage* page = OptionPage::PageOfKind(currentPage);
  UIDropDownList* list = page ? page->Chooser() : nullptr;
  // Without an option page, as on the credits tab, there is no list and the profile count alone
  // decides.
  EnableDelete(ProfileCount() > 1 && !(list && list->FirstSelected() == 0));
}

void OptionsFrame::RefreshTabs() {
  for (int32_t id : kFrameTabs) FrameEnable(GetControlById(id), true);
  // The replays cannot be reached from here.
  FrameEnable(GetControlById(kReplaysTab), false);
}

void OptionsFrame::OnShow() {
  UIScreen::OnShow();
  // Set before RefreshDelete below, which looks up the chooser through currentPage.
  currentPage = kProfilePage;
  FrontEndFlow::GoTo(kProfilePage);
  RefreshTabs();
  FrameEnable(GetControlById(kProfileTab), false);
  FrontEndFlow::FadeIn();
  RefreshDelete();
  if (PlayerProfile* profile = OptionPage::Current()) ApplyProfileSettings::RememberAppliedProfile(*profile);
}

void OptionsFrame::SaveShownPage() {
  PlayerProfile* profile = OptionPage::Current();
  OptionPage* page = OptionPage::PageOfKind(currentPage);
  if (profile && page && page->IsCreated()) page->SaveToProfile(*profile);
}

void OptionsFrame::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget || kind != kEventButtonClicked) return;
  // Has to run while currentPage still names the old page. Clicking the sound tab on the profile
  // page saves kind 18 here, and only then does currentPage become 14.
  SaveShownPage();
  for (int i = 0; i < 6; ++i) {
    if (widget->id != kFrameTabs[i]) continue;
    // Enables the tabs first, then disables the clicked one, so the shown page's tab cannot be
    // clicked again. The reverse order would enable it once more.
    RefreshTabs();
    FrameEnable(widget, false);
    currentPage = kFramePages[i];
    if (currentPage == kCreditsPage && setCreditsMode) setCreditsMode(0);
    FrontEndFlow::Switch(currentPage);
    return;
  }
  switch (widget->id) {
    case kDone:
      if (PlayerProfile* profile = OptionPage::Current()) {
        profile->changed = 1;
        ProfileManager::SaveChangedProfiles();
        ApplyProfileSettings::Apply(*profile, true, false);
      }
      LeaveFrame();
      break;
    case kNewProfile:
      // Queued before the dialog opens, so the step is already waiting when the dialog is
      // answered. The delete case below works the same way.
      FrontEndFlow::QueueAction(&CreateProfileStep, nullptr, FrontEndFlow::kPending);
      FrontEndFlow::GoTo(kNameDialog);
      break;
    case kDeleteProfile:
      FrontEndFlow::QueueAction(&DeleteProfileStep, nullptr, FrontEndFlow::kPending);
      FrontEndFlow::GoTo(kConfirmDialog);
      break;
    default: break;
  }
}

void OptionsFrame::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Cancel();
}

void OptionsFrame::Cancel() {
  OptionsFrame* frame = TheFrame();
  if (frame && UIManager::IsScreenShown(frame)) LeaveFrame();
}

namespace {

void AskNameAgain(int32_t textId) {
  // The earlier queued step is the one now running, so it is queued anew for the next answer.
  // Without this a corrected name would create nothing.
  FrontEndFlow::QueueAction(&OptionsFrame::CreateProfileStep, nullptr, FrontEndFlow::kPending);
  InGameInterface::ShowMessageByTextId(textId, nullptr, false, false, true);
}

}  // namespace

void OptionsFrame::CreateProfileStep(void*) {
  Z_String name;
  ProfileNameDialog::TypedName(name);
  ProfileNameDialog::TrimName(name);
  // Checked on the trimmed name, the same text the profile is created with. Both refusals return
  // before CloseCurrentScreen, leaving the new name to be judged by a fresh run of this step.
  if (ProfileManager::FindProfile(name)) {
    AskNameAgain(kNameTakenText);
    return;
  }
  if (!ProfileManager::HasVisibleCharacter(name)) {
    AskNameAgain(kNameBlankText);
    return;
  }
  PlayerProfile* profile = ProfileNameDialog::CreateNamedProfile(name);
  if (!profile) return;
  // On a page that is no OptionPage, such as the credits, the chooser and controls are skipped,
  // but the profile is still created and saved.
  if (OptionPage* page = OptionPage::PageOfKind(currentPage)) {
    if (UIDropDownList* list = page->Chooser()) {
      const int32_t entry = list->AddItemWithColor(profile->info.name, Z_Color(0xFFFFFFFFu), int32_t(list->ItemCount()));
      if (entry >= 0) list->SetSelection(entry);
    }
    profile->Validate();
    page->LoadFromProfile(*profile);
  }
  EnableDelete(true);
  ProfileManager::SaveChangedProfiles();
  FrontEndFlow::CloseCurrentScreen();
}

void OptionsFrame::DeleteProfileStep(void*) {
  OptionPage* page = OptionPage::PageOfKind(currentPage);
  UIDropDownList* list = page ? page->Chooser() : nullptr;
  if (!list) return;
  Z_String removed;
  if (!ProfileLists::DeleteChosenProfile(*list, removed)) return;
  // The deletion changes both the profile count and the chosen entry, the two things the delete
  // button depends on.
  RefreshDelete();
  Z_String name;
  if (!list->GetSelectedText(name) || !ProfileManager::FindProfile(name)) return;
  // Unlike ChooseProfile, this switch saves nothing first: the controls still show the removed
  // profile's settings, and saving them now would write those into another profile.
  ProfileManager::SetCurrentProfile(name);
  if (PlayerProfile* profile = OptionPage::Current()) {
    profile->Validate();
    page->LoadFromProfile(*profile);
  }
}
