/// The command stack: registered track commands, interleaved with the markers of the mix history's records, so that
/// one undo sequence covers both in the order in which they happened. Engine thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "model/mix/MixEditNode.h"

namespace brevasco {

class CBrevasco;

class AppCommand {
public:
    virtual ~AppCommand() = default;
    /// Does, and redoes, the command.
    virtual bool Execute() = 0;
    virtual bool Undo(bool flag) = 0;
};

/// Makes the commands of one registered id.
class AppCommandFactory {
public:
    virtual ~AppCommandFactory() = default;
    virtual std::unique_ptr<AppCommand> Create() const = 0;
};

/// The base of every registered command. Its record is what the host reads in the track update; it never enters the
/// mix history.
class MixerTrackCommand : public AppCommand {
public:
    ~MixerTrackCommand() override;
    bool Execute() override { return false; }
    bool Undo(bool) override { return false; }
    /// Keeps the engine and copies what it needs of `record`, which it does not read afterwards.
    virtual void Init(CBrevasco* kernel, const void* record);

protected:
    /// Sets both types of the record.
    void SetEditType(uint32_t type);

    CBrevasco* m_pKernel = nullptr;
    MixEditNode m_EditNode;
};

/// Two stacks of owned commands; an empty pointer is the marker of one record of the mix history. A command is on
/// exactly one of them until it is deleted.
class AppCommandMgr {
public:
    /// Runs `command` unless it is a marker, pushes it and deletes the redo stack.
    void AddCommand(std::unique_ptr<AppCommand> command);
    /// False with nothing to step, or when the entry stepped is a marker, which still moves.
    bool Undo(bool flag);
    bool Redo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    /// Whether the next Undo or Redo runs a command rather than moving a marker.
    bool IsUndoCommand() const { return !m_undo.empty() && m_undo.back(); }
    bool IsRedoCommand() const { return !m_redo.empty() && m_redo.back(); }
    /// Removes the oldest record's marker together with every command older than it, so that no command is left
    /// behind the records that were recorded after it.
    void RemoveOldestUndo();
    void RemoveOldestRedo();
    /// Removes the marker of record `position` of the history, whose undo index is `index`.
    void RemoveMarkerOf(int32_t position, int32_t index);
    void Clear();

    size_t UndoCount() const { return m_undo.size(); }
    size_t RedoCount() const { return m_redo.size(); }

private:
    std::deque<std::unique_ptr<AppCommand>> m_undo;  // oldest first
    std::deque<std::unique_ptr<AppCommand>> m_redo;  // oldest first; the next to redo is last
};

using AppCommandMap = std::map<int32_t, std::unique_ptr<AppCommandFactory>>;

}  // namespace brevasco
