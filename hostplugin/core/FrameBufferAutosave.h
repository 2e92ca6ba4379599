#pragma once
// Autosave of the main frame buffer during a render: at a fixed interval into a ring of numbered
// EXR files (base_001.exr, base_002.exr ...), and once more, after a render that ended well, into
// a ring of final files (base_end001.exr ...). Each ring starts at its first missing file, else
// at its oldest one. Every save writes the colour-mapped "_toneMapped.exr" companion too.
//
// Intervals are measured on the steady clock (the wall clock of the machine, not processor time
// of the render threads). A failed save is reported; a failed periodic save stops the periodic
// saves of this render.
//
// Thread rules: the user-interface thread (the frame routine's poll loop); the saves read the
// frame buffer while the render goes on adding samples to it.

#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <chrono>

namespace Velmix {

class IFrameBuffer;
class IStats;
class MaxSettings;
class RenderParams;

class FrameBufferAutosave {
public:
    using Clock = std::chrono::steady_clock;

    /// Reads the autosave settings of the render; material-editor renders never autosave. A ring
    /// whose files cannot be created is reported at once (the periodic one is then switched off).
    FrameBufferAutosave(MaxSettings& settings, const RenderParams& params, const FilePath& workingFolder, IStats* stats);

    /// One turn of the poll loop: saves when an interval has passed since setup or the last
    /// periodic save (missed intervals are not made up).
    void tick(IFrameBuffer* frameBuffer) { tick(frameBuffer, Clock::now()); }
    void tick(IFrameBuffer* frameBuffer, Clock::time_point now);
    /// After a render that ended without cancellation: one file of the final ring. False when
    /// it was due and could not be written (reported).
    bool saveFinal(IFrameBuffer* frameBuffer);

    /// The ring's file of the index (0 based): base + "_" + ("end") + index + 1 with at least
    /// three digits + ".exr"; a relative base lies in the working folder.
    FilePath fileName(bool final, int index) const;
    /// The first of the n files that does not exist, else the oldest (the lowest index of equal
    /// times); -1 for n = 0.
    int chooseSlot(bool final, int n) const;

    int periodicCount() const { return m_count; }
    int finalCount() const { return m_countEnd; }
    int intervalMs() const { return m_intervalMs; }
    int nextSlot() const { return m_nextSlot; }

private:
    bool save(IFrameBuffer* frameBuffer, const FilePath& path) const;

    FilePath m_workingFolder;
    IStats* m_stats;
    String m_baseName;
    int m_countEnd = 0;
    int m_count = 0;
    Clock::time_point m_lastSave;
    int m_intervalMs = 0;
    int m_nextSlot = -1;
};

} // namespace Velmix
