// Playback of moveable animations in the 3D view, reported to the moveable toolbox.
#include "editor/view3d/GlWindow.h"
#include "level/Anim.h"
#include "level/TrMvb.h"

namespace lithoscope {

namespace {
// StepAnimation adds speed × steps × this to the track time; at speed 1, 3 steps add 0.1.
constexpr float kStepFrames = 0.033333335f;  // one step of the spin: a thirtieth

// Zero, negative or NaN times give 0; a positive time is truncated, so 4.7 gives 4.
int WholeFrame(float time) { return time > 0 ? int(unsigned(time)) : 0; }
}  // namespace

void COpenGLWnd::ReportTrack(ITlboxMoveableItfAnim& toolbox, const CAnimTrack& track, bool value) {
    toolbox.SetFrame(WholeFrame(track.time), int(track.frameCount));
    toolbox.SetKey(int(track.key), track.keyCount());
    // The fraction is sent only when value is set.
    if (value) toolbox.SetValue(track.fraction);
}

void COpenGLWnd::ReportAnimation(ITlboxMoveableItfAnim& toolbox, const CTrMvb& moveable) {
    // The caller must pass a moveable whose animations is non-null; the callers here check this
    // with PlayingMoveable.
    const CAnimMgr& mgr = *moveable.animations;
    const CAnimTrack* track = mgr.CurrentTrack();
    toolbox.SetAnim(currentAnim_);
    if (track) ReportTrack(toolbox, *track, false);
    // Without a track the framerate shown is 0.
    toolbox.SetFramerate(track ? int(track->interval) : 0);
    int nextAnim = 0, nextFrame = 0;
    mgr.GetNext(&nextAnim, &nextFrame, -1);
    toolbox.SetNext(nextAnim, nextFrame);
}

void COpenGLWnd::ForEachMoveable(const std::function<void(GlDisplayItem&, CTrMvb&, CAnimMgr&)>& f) {
    // Only items whose main object is a moveable with an animation manager are visited.
    for (uint32_t i = 0; i < itemCount_; ++i)
        if (CTrMvb* mvb = items_[i].main.Moveable())
            if (mvb->animations) f(items_[i], *mvb, *mvb->animations);
}

void COpenGLWnd::ClaimPlayback() {
    if (!playing_) return;
    for (uint32_t i = 0; i < itemCount_; ++i) {
        CTrMvb* mvb = items_[i].main.Moveable();
        const PlayedState& p = played_[i];
        // A saved animation outside [0, count) is never applied.
        if (!mvb || !mvb->animations || p.anim < 0 || p.anim >= mvb->animations->count()) continue;
        CAnimMgr& mgr = *mvb->animations;
        if (mgr.chain != chain_) mgr.SetChain(chain_);
        if (mgr.speed != replaySpeed_) mgr.SetSpeed(replaySpeed_);
        const CAnimTrack* t = mgr.CurrentTrack();
        // When the manager already holds the saved animation, time and fraction, nothing is reset.
        if (mgr.current == p.anim && t->time == p.time && t->fraction == p.fraction) continue;
        // Another window played the moveable meanwhile.
        mgr.SetAnimation(uint32_t(p.anim), p.time);
        // SetAnimation takes only the time, so the fraction is restored afterwards.
        mgr.CurrentTrack()->fraction = p.fraction;
    }
}

// This takes a snapshot per item that the next ClaimPlayback restores; items without a track get a
// default PlayedState; played_ must hold itemCount_ entries.
void COpenGLWnd::KeepPlayback() {
    if (!playing_) return;
    for (uint32_t i = 0; i < itemCount_; ++i) {
        const CTrMvb* mvb = items_[i].main.Moveable();
        const CAnimTrack* t = mvb && mvb->animations ? mvb->animations->CurrentTrack() : nullptr;
        played_[i] = t ? PlayedState{mvb->animations->current, t->time, t->fraction} : PlayedState();
    }
}

// The moveable of item 0 with a current track, or null.
static CTrMvb* PlayingMoveable(const GlDisplayItem& item) {
    CTrMvb* mvb = item.main.Moveable();
    return mvb && mvb->animations && mvb->animations->CurrentTrack() ? mvb : nullptr;
}

void COpenGLWnd::StartAnimPlayback(int index) {
    // -1 only stops playback; currentAnim_ keeps its value.
    if (index == -1) {
        playing_ = false;
        return;
    }
    playing_ = true;
    currentAnim_ = index;
    ClaimPlayback();  // the chain and speed of this window
    ForEachMoveable([index](GlDisplayItem&, CTrMvb&, CAnimMgr& mgr) {
        if (index >= 0) mgr.SetAnimation(uint32_t(index), 0.0f);
    });
    // The snapshot is taken after the restart, so later claims keep time 0.
    KeepPlayback();
    if (itemCount_ == 0) return;
    // The toolbox always reflects item 0 only.
    if (CTrMvb* mvb = PlayingMoveable(items_[0]))
        if (ITlboxMoveableItfAnim* toolbox = AnimToolbox()) ReportAnimation(*toolbox, *mvb);
}

void COpenGLWnd::PlaybackStep(GlDisplayItem& item) {
    CTrMvb* mvb = item.main.Moveable();
    if (still_ || !playing_ || !mvb || !mvb->animations) return;
    // Without automatic playback, a step happens only after StepAnimation sets refreshPending_.
    if (!automaticPlayback_ && !refreshPending_) return;
    CAnimMgr& mgr = *mvb->animations;
    CAnimTrack* track = mgr.CurrentTrack();
    if (!track) return;
    track->interpolate = interpolate_;
    ITlboxMoveableItfAnim* toolbox = item.primary ? AnimToolbox() : nullptr;
    if (toolbox) ReportTrack(*toolbox, *track, true);
    if (automaticPlayback_) {
        // A non-positive rate counts as 1; at 30, each call advances 1/30.
        const float f = framesPerSecond_ > 0 ? framesPerSecond_ : 1.0f;
        // A false result is taken as a move to another animation, which the primary item records
        // and reports.
        if (!mgr.Advance(1.0f / f)) {
            if (!item.primary) return;
            currentAnim_ = mgr.current;
            if (toolbox) ReportAnimation(*toolbox, *mvb);
        }
    }
    // Only the primary item clears the flag, so in manual mode the items handled after it skip the
    // step.
    if (item.primary) refreshPending_ = false;
}

void COpenGLWnd::SetAnimFrame(int frame) {
    ClaimPlayback();
    if (itemCount_ == 0 || !PlayingMoveable(items_[0])) return;
    ForEachMoveable([frame](GlDisplayItem&, CTrMvb&, CAnimMgr& mgr) {
        if (CAnimTrack* t = mgr.CurrentTrack()) t->SetTime(float(frame));
    });
    KeepPlayback();
    if (ITlboxMoveableItfAnim* toolbox = AnimToolbox())
        ReportTrack(*toolbox, *items_[0].main.Moveable()->animations->CurrentTrack(), true);
}

void COpenGLWnd::SetAnimKey(int key) {
    ClaimPlayback();
    CTrMvb* mvb = itemCount_ ? PlayingMoveable(items_[0]) : nullptr;
    if (!mvb) return;
    // Key to frame: key 3 with an interval of 4 gives frame 12.
    SetAnimFrame(int(float(key) * float(mvb->animations->CurrentTrack()->interval)));
}

void COpenGLWnd::SetAnimFraction(float value) {
    ClaimPlayback();
    if (itemCount_ == 0 || !PlayingMoveable(items_[0])) return;
    ForEachMoveable([value](GlDisplayItem&, CTrMvb&, CAnimMgr& mgr) {
        if (CAnimTrack* t = mgr.CurrentTrack()) t->fraction = value;
    });
    KeepPlayback();
}

void COpenGLWnd::StepAnimation(int steps) {
    ClaimPlayback();
    if (itemCount_ == 0 || !PlayingMoveable(items_[0])) return;
    ITlboxMoveableItfAnim* toolbox = AnimToolbox();
    ForEachMoveable([&](GlDisplayItem& item, CTrMvb& mvb, CAnimMgr& mgr) {
        const CAnimTrack* t = mgr.CurrentTrack();
        if (!t) return;
        // A false result from SetTime is treated as a switch to another animation.
        const bool switched = !mgr.SetTime(t->speed * float(steps) * kStepFrames + t->time);
        // Only the primary item's state is the toolbox's.
        if (!item.primary) return;
        if (switched) currentAnim_ = mgr.current;
        if (!toolbox) return;
        if (switched) {
            toolbox->SetAnim(currentAnim_);
            const CAnimTrack* now = mgr.CurrentTrack();
            toolbox->SetFramerate(now ? int(now->interval) : 0);
            int nextAnim = 0, nextFrame = 0;
            mgr.GetNext(&nextAnim, &nextFrame, -1);
            toolbox->SetNext(nextAnim, nextFrame);
        }
        if (const CAnimTrack* now = mgr.CurrentTrack()) ReportTrack(*toolbox, *now, false);
    });
    KeepPlayback();
    refreshPending_ = true;
}

void COpenGLWnd::SetReplaySpeed(float x) {
    if (itemCount_ == 0 || !PlayingMoveable(items_[0])) return;
    // The slider maps 0–0.5 to 0–1 and 0.5–1 to 1–3.5; 0.25 gives 0.5, 1.0 gives 3.5.
    replaySpeed_ = x < 0.5f ? x * 2.0f : (x - 0.5f) * 5.0f + 1.0f;
    // The claim runs after replaySpeed_ changes, so restored managers take the new speed.
    ClaimPlayback();
    const float speed = replaySpeed_;
    ForEachMoveable([speed](GlDisplayItem&, CTrMvb&, CAnimMgr& mgr) { mgr.SetSpeed(speed); });
}

void COpenGLWnd::SetChainAnimations(bool chain, bool restart) {
    // Item 0 must be a moveable.
    if (itemCount_ == 0 || items_[0].main.kind != GlKindMoveable) return;
    chain_ = chain;
    ClaimPlayback();
    ForEachMoveable([chain](GlDisplayItem&, CTrMvb&, CAnimMgr& mgr) { mgr.SetChain(chain); });
    // restart replays currentAnim_ from time 0.
    if (restart) StartAnimPlayback(currentAnim_);
}

}  // namespace lithoscope
