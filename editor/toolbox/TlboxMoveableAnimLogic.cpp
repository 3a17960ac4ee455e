/*
 * Holds the state and rules behind a toolbox panel that plays and edits a moveable's animations,
 * apart from any window. Displayed values live in string and number members, and playback options
 * go out through the IAnimPlayback given to Bind, which must be called first. Update(true)
 * rebuilds the list, where row 0 means no animation and row r plays animation r minus 1. SetFrame,
 * SetKey, SetNext, SetFramerate and SetValue take effect only while something plays. Typed edits
 * are checked against the level's ranges and written into the shown track, MarkModified runs only
 * on a real change, and the fields are then reloaded to show what was stored.
 */
#include "editor/toolbox/TlboxMoveableAnimLogic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "level/Anim.h"
#include "level/TrAnimData.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// Levels store state ids in 16 bits.
constexpr int32_t kMaxStateId = 0xFFFF;
// The speed words and the acceleration's whole part are 16-bit signed words in a level.
constexpr int32_t kMinWord = -32768;
constexpr int32_t kMaxWord = 32767;

// The leading decimal integer of text (none gives 0) into *out when a 16-bit word holds
// it; otherwise a message naming what was typed.
bool ReadWordText(const std::string& text, const char* what, int32_t* out) {
    // For example, "40000" reads as 40000, which is above 32767, so it is refused and *out keeps
    // its old value.
    const int32_t value = ReadLeadingInt(text);
    if (value < kMinWord || value > kMaxWord) {
        ShowToolboxError(StrFormat("Invalid %s (%ld) : the %s goes from %ld to %ld !", what,
                                   long(value), what, long(kMinWord), long(kMaxWord)));
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

// Neither pointer is owned, and either may be null; methods check moveable_ or playback_ before
// using them.
void CTlboxMoveableAnimLogic::Bind(CTrMvb* moveable, IAnimPlayback* playback) {
    moveable_ = moveable;
    playback_ = playback;
}

// Being enabled needs both a moveable and its animation manager.
bool CTlboxMoveableAnimLogic::IsEnabled() const {
    return moveable_ != nullptr && moveable_->animations != nullptr;
}

int CTlboxMoveableAnimLogic::AnimationCount() const {
    return IsEnabled() ? moveable_->animations->count() : 0;
}

// currentAnimText_ is 1-based, so "3" with five animations gives index 2. Empty text reads as 0
// and gives -1.
int CTlboxMoveableAnimLogic::ShownIndex() const {
    const int index = GetCurrentAnim() - 1;
    return index < AnimationCount() ? index : -1;
}

CTRAnimTrack* CTlboxMoveableAnimLogic::Current() const {
    // The animation this window plays; the manager's own current one may be another
    // window's.
    const int index = ShownIndex();
    return index >= 0 ? dynamic_cast<CTRAnimTrack*>(moveable_->animations->GetTrack(index)) : nullptr;
}

// The playback flags are pushed on every call; only force rebuilds the list and resets the fields.
// For example, three animations give the rows No animation, Animation #001, #002 and #003.
void CTlboxMoveableAnimLogic::Update(bool force) {
    if (playback_) {
        playback_->SetAutomaticPlayback(automatic_);
        playback_->SetInterpolate(interpolate_);
        playback_->SetChainAnimations(chain_, false);
    }
    if (!force) return;
    items_.assign(1, "No animation");
    for (int i = 0; i < AnimationCount(); ++i)
        items_.push_back(StrFormat("Animation #%.3d", i + 1));
    ClearPlaying();
    // A replaySpeed_ of 50 matches a replay speed of 0.5, the same position over 100 scale that
    // SetReplayPosition uses.
    replaySpeed_ = 50;
    selection_ = 0;
    if (playback_) {
        playback_->SetCaption("No animation");
        playback_->SetAnimFraction(0.0f);
        playback_->SetReplaySpeed(0.5f);
    }
}

// The interpolation text is reset to a formatted 0 rather than emptied.
void CTlboxMoveableAnimLogic::ClearPlaying() {
    for (std::string* text :
         {&currentAnimText_, &frameText_, &frameCountText_, &keyText_, &keyCountText_,
          &stateIdText_, &speedLowText_, &speedHighText_, &accelerationText_})
        text->clear();
    framerate_ = 0;
    nextAnim_ = nextFrame_ = 0;
    frameMax_ = framePos_ = keyMax_ = keyPos_ = 0;
    speedLow_ = speedHigh_ = 0;
    acceleration_ = 0.0f;
    interpText_ = StrFormat("%f", 0.0);
}

// Out-of-range rows are ignored, so selection_ stays a valid row once the list is built.
void CTlboxMoveableAnimLogic::SelectAnimation(int row) {
    if (row < 0 || row >= int(items_.size())) return;
    selection_ = row;
    OnAnimationSelected();
}

void CTlboxMoveableAnimLogic::OnAnimationSelected() {
    if (selection_ < 0 || selection_ >= int(items_.size()) || !moveable_) return;
    if (!playback_) return;
    // Row r starts animation r minus 1, so row 0 passes -1.
    playback_->StartAnimPlayback(selection_ - 1);
    playback_->SetCaption(items_[size_t(selection_)]);
    // Stopped: nothing plays, so no values of an animation are shown.
    if (selection_ == 0) ClearPlaying();
}

// F6 moves down and wins when both keys are pressed and it can move; F5 moves up. At either end,
// or with no key, it returns false and changes nothing. With an empty list n is -1, so F6 never
// moves.
bool CTlboxMoveableAnimLogic::OnKeyTick(bool f5Pressed, bool f6Pressed) {
    if (!moveable_) return false;
    int sel = selection_;
    const int n = int(items_.size()) - 1;
    if (f6Pressed && sel < n)
        ++sel;
    else if (f5Pressed && sel > 0)
        --sel;
    else
        return false;
    SelectAnimation(sel);
    return true;
}

void CTlboxMoveableAnimLogic::SetAnim(int index) {
    // This is ignored while row 0 is selected and when the same animation is already shown, so
    // repeated reports do not reload the fields. Index 4 is shown as "5".
    if (index < 0 || index >= AnimationCount() || selection_ == 0) return;
    if (!currentAnimText_.empty() && GetCurrentAnim() == index + 1) return;
    currentAnimText_ = IntText(long(index) + 1);
    ShowNext();
    if (CTRAnimTrack* track = Current()) {
        stateIdText_ = IntText(long(track->stateId));
        speedLow_ = track->speedLow;
        speedHigh_ = track->speedHigh;
        acceleration_ = track->acceleration;
        ShowSpeedValues();
    }
}

// Fetches the shown animation's next animation and next frame from the manager and stores them
// 1-based, so a -1 left by GetNext shows as 0.
void CTlboxMoveableAnimLogic::ShowNext() {
    const int index = ShownIndex();
    if (index < 0) return;
    int next = -1, frame = -1;
    moveable_->animations->GetNext(&next, &frame, index);
    nextAnim_ = uint32_t(next + 1);
    nextFrame_ = uint32_t(frame + 1);
}

// The frame is stored 1-based, the same scale SetFramePosition turns back to 0-based; SetKey does
// the same for keys.
void CTlboxMoveableAnimLogic::SetFrame(int current, int count) {
    if (!IsPlaying()) return;
    frameText_ = IntText(long(current) + 1);
    frameCountText_ = StrFormat("/ %ld", long(count));
    frameMax_ = count;
    framePos_ = current + 1;
}

void CTlboxMoveableAnimLogic::SetKey(int current, int count) {
    if (!IsPlaying()) return;
    keyText_ = IntText(long(current) + 1);
    keyCountText_ = StrFormat("/ %ld", long(count));
    keyMax_ = count;
    keyPos_ = current + 1;
}

void CTlboxMoveableAnimLogic::SetFramerate(int n) {
    if (IsPlaying()) framerate_ = uint32_t(n);
}

void CTlboxMoveableAnimLogic::SetNext(int anim, int frame) {
    if (!IsPlaying()) return;
    nextAnim_ = uint32_t(anim + 1);
    nextFrame_ = uint32_t(frame + 1);
}

void CTlboxMoveableAnimLogic::SetValue(float value) {
    if (!IsPlaying()) return;
    interpText_ = StrFormat("%f", double(value));
}

int CTlboxMoveableAnimLogic::GetCurrentAnim() const {
    return int(std::strtol(currentAnimText_.c_str(), nullptr, 10));
}

void CTlboxMoveableAnimLogic::ShowSpeedValues() {
    // Folds speedLow_ into a signed 16-bit value, so a hex entry of 8000 becomes -32768 and FFFF
    // becomes -1. In hex mode it is printed back as four hex digits, e.g. -1 as FFFF.
    speedLow_ = int16_t(uint16_t(speedLow_));
    speedLowText_ =
        hex_ ? StrFormat("%.4X", unsigned(uint16_t(speedLow_))) : IntText(long(speedLow_));
    speedHighText_ = IntText(long(int16_t(uint16_t(speedHigh_))));
    accelerationText_ = StrFormat("%f", double(acceleration_));
}

// The values are compared before writing, so MarkModified runs only when one of them really
// changed.
void CTlboxMoveableAnimLogic::WriteSpeeds() {
    CTRAnimTrack* track = Current();
    if (!track) return;
    const int16_t low = int16_t(uint16_t(speedLow_));
    const bool changed = track->speedLow != low || track->speedHigh != speedHigh_ ||
                         track->acceleration != acceleration_;
    track->speedLow = low;
    track->speedHigh = speedHigh_;
    track->acceleration = acceleration_;
    if (changed) MarkModified();
}

// After any edit attempt this restores the fields from the track, so a refused entry reverts to
// the stored value.
void CTlboxMoveableAnimLogic::ReloadSpeeds() {
    if (const CTRAnimTrack* track = Current()) {
        speedLow_ = track->speedLow;
        speedHigh_ = track->speedHigh;
        acceleration_ = track->acceleration;
    }
    ShowSpeedValues();
}

// Valid ids run from 0 to 65535; a refused value leaves the track as it was, and the field is
// rewritten from the track.
void CTlboxMoveableAnimLogic::SetStateIdText(const std::string& text) {
    CTRAnimTrack* track = Current();
    if (!track) return;
    const int32_t value = ReadLeadingInt(text);
    if (value < 0 || value > kMaxStateId) {
        ShowToolboxError(StrFormat("Invalid state id (%ld) : a state id goes from 0 to %ld !",
                                   long(value), long(kMaxStateId)));
    } else if (track->stateId != value) {
        track->stateId = value;
        MarkModified();
    }
    stateIdText_ = IntText(long(track->stateId));
}

void CTlboxMoveableAnimLogic::SetSpeedLowText(const std::string& text) {
    if (!Current()) return;
    if (hex_) {
        unsigned value = 0;
        // Text that does not scan as hex changes nothing, and ReloadSpeeds below puts the stored
        // value back.
        if (std::sscanf(text.c_str(), "%x", &value) == 1) {
            if (value > 0xFFFF) {
                ShowToolboxError(StrFormat(
                    "Invalid value (%X) : the value goes from 0000 to FFFF !", value));
            } else {
                speedLow_ = int32_t(value);
                WriteSpeeds();
            }
        }
    } else if (ReadWordText(text, "value", &speedLow_)) {
        WriteSpeeds();
    }
    ReloadSpeeds();
}

void CTlboxMoveableAnimLogic::SetSpeedHighText(const std::string& text) {
    if (!Current()) return;
    if (ReadWordText(text, "speed", &speedHigh_)) WriteSpeeds();
    ReloadSpeeds();
}

void CTlboxMoveableAnimLogic::SetAccelerationText(const std::string& text) {
    if (!Current()) return;
    // Text that is not a number reads as 0 through strtod and is stored as 0.
    const double value = std::strtod(text.c_str(), nullptr);
    // The level keeps it in 16.16 fixed point.
    if (!std::isfinite(value) || value < kMinWord || value >= kMaxWord + 1.0) {
        ShowToolboxError(StrFormat(
            "Invalid acceleration (%s) : the acceleration goes from %ld to %ld !", text.c_str(),
            long(kMinWord), long(kMaxWord)));
    } else {
        acceleration_ = float(value);
        WriteSpeeds();
    }
    ReloadSpeeds();
}

// ReadUIntEdit starts from the current value, and only a successful read goes on to the checks in
// SetNextAnim; SetNextFrameText works the same way.
void CTlboxMoveableAnimLogic::SetNextAnimText(const std::string& text) {
    uint32_t value = nextAnim_;
    if (ReadUIntEdit(text, &value)) SetNextAnim(value);
}

void CTlboxMoveableAnimLogic::SetNextFrameText(const std::string& text) {
    uint32_t value = nextFrame_;
    if (ReadUIntEdit(text, &value)) SetNextFrame(value);
}

bool CTlboxMoveableAnimLogic::SetNextAnim(uint32_t value) {
    if (!Current()) return false;
    CAnimMgr& mgr = *moveable_->animations;
    // A value of 0 just redisplays the current next values without a message; a value above the
    // count shows an error.
    if (value == 0 || value > uint32_t(mgr.count())) {
        ShowNext();
        if (value == 0) return false;
        ShowToolboxError(
            StrFormat("Invalid next animation (%lu) : there are only %ld animations "
                      "for this moveable !",
                      static_cast<unsigned long>(value), long(mgr.count())));
        return false;
    }
    int next = -1, frame = -1;
    mgr.GetNext(&next, &frame, ShownIndex());
    const CAnimTrack* target = mgr.GetTrack(int(value) - 1);
    // The kept next frame must lie within the new next animation.
    const int newFrame = target && uint32_t(frame) < target->frameCount ? -1 : 0;
    mgr.SetNext(uint32_t(ShownIndex()), int(value) - 1, newFrame);
    // The chain flag is handed to the manager again after each change to a next link.
    mgr.SetChain(chain_);
    ShowNext();
    MarkModified();
    return true;
}

bool CTlboxMoveableAnimLogic::SetNextFrame(uint32_t value) {
    if (!Current()) return false;
    CAnimMgr& mgr = *moveable_->animations;
    if (value == 0) {
        ShowNext();
        return false;
    }
    int next = -1, frame = -1;
    mgr.GetNext(&next, &frame, ShownIndex());
    const CAnimTrack* target = mgr.GetTrack(next);
    const uint32_t frames = target ? target->frameCount : 0;
    // Typed frames are 1-based: with 10 frames in the next animation, 10 stores frame 9 and 11 is
    // refused. If GetNext gave no track, frames is 0 and any nonzero value is refused.
    if (value > frames) {
        ShowToolboxError(StrFormat(
            "Invalid next frame (%lu) : the animation %ld has only %lu frames !",
            static_cast<unsigned long>(value), long(next) + 1, static_cast<unsigned long>(frames)));
        ShowNext();
        return false;
    }
    mgr.SetNext(uint32_t(ShownIndex()), -1, int(value) - 1);
    mgr.SetChain(chain_);
    ShowNext();
    MarkModified();
    return true;
}

void CTlboxMoveableAnimLogic::ToggleChain() {
    chain_ = !chain_;
    if (playback_) playback_->SetChainAnimations(chain_, true);
    // Re-selecting the current row restarts its playback with the new chain setting.
    OnAnimationSelected();
}

void CTlboxMoveableAnimLogic::ToggleAutomatic() {
    automatic_ = !automatic_;
    if (playback_) playback_->SetAutomaticPlayback(automatic_);
}

void CTlboxMoveableAnimLogic::ToggleInterpolate() {
    interpolate_ = !interpolate_;
    if (playback_) playback_->SetInterpolate(interpolate_);
}

void CTlboxMoveableAnimLogic::ToggleHex() {
    hex_ = !hex_;
    ShowSpeedValues();
}

// Used only in manual mode, so it is ignored while playback is automatic; positions are 1-based,
// as SetFrame stores them, and SetKeyPosition works the same way.
void CTlboxMoveableAnimLogic::SetFramePosition(int position) {
    if (automatic_ || !playback_) return;
    playback_->SetAnimFrame(position - 1);
}

void CTlboxMoveableAnimLogic::SetKeyPosition(int position) {
    if (automatic_ || !playback_) return;
    playback_->SetAnimKey(position - 1);
}

void CTlboxMoveableAnimLogic::Step(bool up) {
    if (automatic_ || !playback_) return;
    playback_->StepAnimation(up ? 1 : -1);
}

void CTlboxMoveableAnimLogic::SetInterpText(const std::string& text) {
    float value = 0.0f;
    // The value is kept only when ReadFloatEdit reads it within 0 and 1, and the text is then
    // reformatted from the stored float.
    if (!ReadFloatEdit(text, &value, 0.0f, 1.0f)) return;
    interpText_ = StrFormat("%f", double(value));
    if (playback_) playback_->SetAnimFraction(value);
}

// The position is clamped to 1 to 100 and divided by 100, so 250 becomes 100 and a speed of 1.0,
// and 0 becomes 1 and a speed of 0.01.
void CTlboxMoveableAnimLogic::SetReplayPosition(int position) {
    if (position < 1) position = 1;
    if (position > 100) position = 100;
    replaySpeed_ = uint32_t(position);
    if (playback_) playback_->SetReplaySpeed(float(position) / 100.0f);
}

}  // namespace lithoscope
