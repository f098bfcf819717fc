#include "CollectionModel.h"

#include <cstring>
#include <map>
#include <set>

#include "CollectionSource.h"
#include "ContainerWalk.h"
#include "Failures.h"
#include "ImageSave.h"
#include "LibraryEdit.h"
#include "LibraryWrite.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

void overlay(char* record, const Patch& patch) {
  std::memcpy(record, patch.name.data(), kLibraryNameSize);
  std::memcpy(record + kLibrarySemanticsOffset, patch.categories.data(), kSemanticsPerPatch);
}

}  // namespace

void CollectionModel::readRecords(std::uint32_t library,
                                  const std::vector<std::pair<std::uint32_t, char*>>& wanted) const {
  const LibraryInfo& info = libraries_[library];
  const std::string changed =
      "The library \"" + NativeFile::absolutePath(info.path) + "\" changed on disk after it was read.";
  FileStamp now;
  const std::string& onDisk = info.inContainer() ? info.container : info.path;
  if (!stampOf(onDisk, now) || !(now == info.stamp)) throw Failure(changed);
  bool whole = true;
  try {
    if (info.inContainer()) {
      // A library inside a disk image or an archive is read again whole, once.
      const std::string contained = readContainedFile(info.path);
      for (const auto& [record, into] : wanted) {
        const std::uint64_t offset = std::uint64_t{record} * kLibraryRecordSize;
        whole = whole && offset + kLibraryRecordSize <= contained.size();
        if (whole) std::memcpy(into, contained.data() + offset, kLibraryRecordSize);
      }
    } else {
      RecordFile file(info.path);
      for (const auto& [record, into] : wanted)
        whole = whole && file.readAt(into, kLibraryRecordSize, std::uint64_t{record} * kLibraryRecordSize) ==
                             kLibraryRecordSize;
    }
  } catch (const Failure& failure) {
    throw Failure(readFailureSentence(info.path, failure));
  } catch (const ContainerError& failure) {
    throw Failure(failure.what());
  }
  if (!whole) throw Failure(changed);
}

std::string CollectionModel::recordsOf(const std::vector<std::uint32_t>& ids) const {
  std::string bytes(ids.size() * kLibraryRecordSize, '\0');
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, char*>>> fromFiles;
  for (std::size_t at = 0; at < ids.size(); ++at) {
    const Origin origin = originOf(ids[at]);
    char* record = bytes.data() + at * kLibraryRecordSize;
    if (origin.library == kNone)
      std::memcpy(record, kept_.data() + std::size_t{origin.record} * kLibraryRecordSize, kLibraryRecordSize);
    else
      fromFiles[origin.library].emplace_back(origin.record, record);
  }
  for (const auto& [library, wanted] : fromFiles) readRecords(library, wanted);
  for (std::size_t at = 0; at < ids.size(); ++at) overlay(bytes.data() + at * kLibraryRecordSize, byId_[ids[at]]);
  return bytes;
}

struct CollectionModel::PlannedSave {
  std::uint32_t library = 0;
  std::vector<RecordRun> runs;
  // Patches whose bytes are in this file but that will not be in it at the
  // same place any more (moved away, removed and waiting for an undo): they
  // keep their bytes in memory, as do the sounds first met in it.
  std::vector<std::uint32_t> outliving;
  std::string outlivingBytes;
};

bool CollectionModel::planSave(std::uint32_t library, PlannedSave& plan, std::string& refusal) const {
  const LibraryInfo& info = libraries_[library];
  plan.library = library;
  const std::vector<std::uint32_t>& ids = members_[library];
  // A library on a disk image was read whole; its stamp is the image's.
  const std::uint64_t fileRecords =
      info.inContainer() ? diskRecords_[library] : info.stamp.size / kLibraryRecordSize;
  if (arranged_[library] && fileRecords != diskRecords_[library]) {
    // Written anew from what was read, the records never read would be lost.
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) + "\". It could not be read whole.";
    return false;
  }
  if (arranged_[library] && worker_) {
    // The scan may read sounds back from this file, by place.
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) +
              "\" while libraries are being read; save again when they are read.";
    return false;
  }
  std::vector<std::uint32_t> fromElsewhere;
  for (const std::uint32_t id : ids)
    if (origins_[id].library != library) fromElsewhere.push_back(id);
  std::string elsewhere;
  try {
    elsewhere = recordsOf(fromElsewhere);
  } catch (const Failure& failure) {
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) + "\". " + failure.what();
    return false;
  }
  std::vector<RecordRun>& runs = plan.runs;
  // A patch's name and numbers laid over its record in the file.
  const auto layOver = [&](RecordRun& run, std::uint64_t record, const Patch& patch) {
    run.edits.push_back({record, 0, std::string(patch.name.data(), patch.name.size())});
    run.edits.push_back({record, static_cast<std::uint32_t>(kLibrarySemanticsOffset),
                         std::string(reinterpret_cast<const char*>(patch.categories.data()), patch.categories.size())});
  };
  if (!arranged_[library]) {
    // In its own order a library is copied whole with its edits laid over
    // it, records the scan could not read included.
    if (fileRecords > 0) runs.push_back({0, fileRecords, {}, {}});
    for (const std::uint32_t id : ids)
      if (differs(id)) layOver(runs.back(), origins_[id].record, byId_[id]);
  } else {
    std::size_t taken = 0;
    for (const std::uint32_t id : ids) {
      const Origin& origin = origins_[id];
      if (origin.library == library) {
        if (runs.empty() || runs.back().count == 0 || runs.back().first + runs.back().count != origin.record)
          runs.push_back({origin.record, 0, {}, {}});
        ++runs.back().count;
        if (differs(id)) layOver(runs.back(), origin.record, byId_[id]);
      } else {
        if (runs.empty() || runs.back().count > 0) runs.push_back({});
        runs.back().bytes.append(elsewhere, taken, kLibraryRecordSize);
        taken += kLibraryRecordSize;
      }
    }
  }
  for (std::uint32_t id = 0; id < origins_.size(); ++id) {
    if (origins_[id].library != library) continue;
    const bool stays = indexOf_[id] != kNone && byId_[id].library == library &&
                       origins_[id].record == byId_[id].number - 1;
    if (!stays) plan.outliving.push_back(id);
  }
  return true;
}

void CollectionModel::keepOutliving(PlannedSave& plan,
                                    const std::function<std::size_t(char*, std::size_t, std::uint64_t)>& readOld) {
  const LibraryInfo& info = libraries_[plan.library];
  plan.outlivingBytes.resize(plan.outliving.size() * kLibraryRecordSize);
  for (std::size_t k = 0; k < plan.outliving.size(); ++k)
    if (readOld(plan.outlivingBytes.data() + k * kLibraryRecordSize, kLibraryRecordSize,
                std::uint64_t{origins_[plan.outliving[k]].record} * kLibraryRecordSize) != kLibraryRecordSize)
      throw SaveError(changedOnDiskMessage(info.path));
  // Renames leave every sound where it was; an arrangement moves them.
  if (!arranged_[plan.library]) return;
  sounds_->keepBytesOf(plan.library, [&](std::uint32_t record, char* sound) {
    try {
      return readOld(sound, kSoundSize, std::uint64_t{record} * kLibraryRecordSize + kSoundOffset) == kSoundSize;
    } catch (const SaveError&) {
      return false;
    }
  });
}

void CollectionModel::keepOutlived(PlannedSave& plan) {
  for (std::size_t k = 0; k < plan.outliving.size(); ++k) {
    origins_[plan.outliving[k]] = {kNone, static_cast<std::uint32_t>(kept_.size() / kLibraryRecordSize)};
    kept_.append(plan.outlivingBytes, k * kLibraryRecordSize, kLibraryRecordSize);
  }
}

void CollectionModel::finishSave(PlannedSave& plan) {
  const std::uint32_t library = plan.library;
  const std::vector<std::uint32_t>& ids = members_[library];
  for (std::uint32_t k = 0; k < ids.size(); ++k) {
    origins_[ids[k]] = {library, k};
    originals_.erase(ids[k]);
  }
  diskRecords_[library] = static_cast<std::uint32_t>(ids.size());
  (*soundPaths_)[library] = libraries_[library].path;
}

bool CollectionModel::saveLibrary(std::uint32_t library, std::string& refusal, std::string& unconfirmed) {
  LibraryInfo& info = libraries_[library];
  PlannedSave plan;
  if (!planSave(library, plan, refusal)) return false;
  const auto keepOld = [&](LockedFile& old) {
    keepOutliving(plan, [&](char* into, std::size_t size, std::uint64_t offset) { return old.readAt(into, size, offset); });
  };
  try {
    rewriteLibrary(info.path, plan.runs, &info.stamp, keepOld);
  } catch (const UnconfirmedSave& failure) {
    // The new file is in place: the model follows it, and the user is told.
    unconfirmed = failure.what();
  } catch (const SaveError& failure) {
    refusal = failure.what();
    return false;
  } catch (const Failure& failure) {
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) + "\". " + errorBoxText(failure.what());
    return false;
  }
  keepOutlived(plan);
  finishSave(plan);
  stampOf(info.path, info.stamp);
  return true;
}

bool CollectionModel::saveImage(const std::vector<std::uint32_t>& libraries, std::vector<std::string>& refusals,
                                std::string& unconfirmed) {
  refusals.assign(libraries.size(), std::string());
  std::vector<PlannedSave> plans(libraries.size());
  for (std::size_t k = 0; k < libraries.size(); ++k)
    if (!planSave(libraries[k], plans[k], refusals[k])) return false;
  // Every library of the image is changed in one copy of it in memory, and
  // the image is written once, after every check, with the old bytes kept.
  std::string failed;
  std::size_t failing = libraries.size();  // all of them, when not one of them
  try {
    OpenImages images;
    std::vector<std::unique_ptr<LibraryHandle>> handles;
    std::vector<std::unique_ptr<PreparedRewrite>> prepared;
    for (std::size_t k = 0; k < libraries.size(); ++k) {
      const LibraryInfo& info = libraries_[libraries[k]];
      handles.push_back(std::make_unique<LibraryHandle>(info.path, images));
      FileStamp now = handles.back()->fileStamp();
      if (!(now == info.stamp)) throw SaveError(changedOnDiskMessage(info.path));
      failing = k;
      prepared.push_back(prepareRewrite(*handles.back(), plans[k].runs));
    }
    // A library still waiting for room when the image is prepared whole is
    // the one a full disk refuses.
    failing = libraries.size();
    for (std::size_t k = 0; k < libraries.size() && failing == libraries.size(); ++k)
      if (handles[k]->waitsForRoom()) failing = k;
    for (std::size_t k = 0; k < libraries.size(); ++k) prepared[k]->prepare(*handles[k]);
    failing = libraries.size();
    for (std::size_t k = 0; k < libraries.size(); ++k) {
      if (!handles[k]->unchanged()) throw SaveError(changedOnDiskMessage(libraries_[libraries[k]].path));
      LibraryHandle& old = *handles[k];
      keepOutliving(plans[k], [&](char* into, std::size_t size, std::uint64_t offset) { return old.readAt(into, size, offset); });
    }
    prepared.front()->swapIn(*handles.front());
  } catch (const UnconfirmedSave& failure) {
    unconfirmed = failure.what();  // the new image is in place
  } catch (const SaveError& failure) {
    failed = failure.what();
  } catch (const Failure& failure) {
    failed = "Cannot save \"" + NativeFile::absolutePath(libraries_[libraries.front()].path) + "\". " +
             errorBoxText(failure.what());
  }
  if (!failed.empty()) {
    if (failing < libraries.size())
      refusals[failing] = failed;  // saveImage's caller words the others
    else
      refusals.assign(libraries.size(), failed);
    return false;
  }
  // A patch moved between two libraries of the disk outlives its place in
  // the one and lands in the other, in the same write: where it landed wins.
  for (PlannedSave& plan : plans) keepOutlived(plan);
  for (PlannedSave& plan : plans) finishSave(plan);
  restampImage(libraries_[libraries.front()].container);
  return true;
}

void CollectionModel::restampImage(const std::string& image) {
  FileStamp now;
  if (!stampOf(image, now)) return;
  for (LibraryInfo& info : libraries_)
    if (info.inContainer() && (info.container == image || NativeFile::sameFile(info.container, image)))
      info.stamp = now;
}

SaveOutcome CollectionModel::save() {
  SaveOutcome outcome;
  const std::vector<std::uint32_t> wanted = modifiedLibraries();
  if (!wanted.empty()) layOut();
  // What is written at once: a library of its own, or every changed library
  // of one disk image, known by the first of them.
  std::map<std::uint32_t, std::uint32_t> unitOf;
  std::map<std::string, std::uint32_t> imageUnit;
  std::map<std::uint32_t, std::vector<std::uint32_t>> members;
  for (const std::uint32_t library : wanted) {
    const LibraryInfo& info = libraries_[library];
    std::uint32_t unit = library;
    // An image is known by the file itself, so two names of one image
    // (hard links, or a path through a link) are one write of it.
    if (info.inContainer()) unit = imageUnit.emplace(fileIdentity(info.container), library).first->second;
    unitOf[library] = unit;
    members[unit].push_back(library);
  }
  // Who gives patches to whom: a unit is written after every unit that
  // receives patches from it, so a crash between two writes leaves a moved
  // patch in both files. Where moves run both ways, the order of the
  // libraries decides.
  std::map<std::uint32_t, std::set<std::uint32_t>> receivers;  // giver -> receivers
  for (const std::uint32_t library : wanted)
    for (const std::uint32_t id : members_[library]) {
      const std::uint32_t giver = origins_[id].library;
      if (giver != kNone && unitOf.count(giver) && unitOf[giver] != unitOf[library])
        receivers[unitOf[giver]].insert(unitOf[library]);
    }
  std::vector<std::uint32_t> order;
  std::set<std::uint32_t> placed;
  while (order.size() < members.size()) {
    std::uint32_t next = kNone;
    for (const auto& [unit, libraries] : members) {
      if (placed.count(unit)) continue;
      bool ready = true;
      for (const std::uint32_t receiver : receivers[unit]) ready = ready && placed.count(receiver) > 0;
      if (ready) {
        next = unit;
        break;
      }
    }
    if (next == kNone)
      for (const auto& [unit, libraries] : members)
        if (!placed.count(unit)) {
          next = unit;
          break;
        }
    placed.insert(next);
    order.push_back(next);
  }
  std::set<std::uint32_t> refused;
  for (const std::uint32_t unit : order) {
    const std::vector<std::uint32_t>& libraries = members[unit];
    std::vector<std::string> refusals(libraries.size());
    // A giver whose receiver was refused keeps its patches on disk too.
    std::uint32_t heldBack = kNone;
    for (const std::uint32_t receiver : receivers[unit])
      if (refused.count(receiver) && heldBack == kNone) heldBack = receiver;
    bool saved = false;
    std::string unconfirmed;
    if (heldBack != kNone) {
      for (std::size_t k = 0; k < libraries.size(); ++k)
        refusals[k] = "Cannot save \"" + NativeFile::absolutePath(libraries_[libraries[k]].path) +
                      "\". Patches moved from it into \"" + NativeFile::absolutePath(libraries_[heldBack].path) +
                      "\" are not saved there yet.";
    } else {
      if (libraries_[unit].inContainer()) {
        saved = saveImage(libraries, refusals, unconfirmed);
        // One library that cannot be saved holds back the image's others,
        // which may give it patches or take some from it.
        for (std::size_t k = 0; k < libraries.size(); ++k)
          if (!saved && refusals[k].empty())
            refusals[k] = "Cannot save \"" + NativeFile::absolutePath(libraries_[libraries[k]].path) +
                          "\". Another library of its disk image cannot be saved, and the image is written whole.";
      } else {
        saved = saveLibrary(unit, refusals.front(), unconfirmed);
      }
    }
    if (saved) {
      for (const std::uint32_t library : libraries) outcome.saved.push_back(libraries_[library].path);
      outcome.written.push_back(libraries_[unit].inContainer() ? libraries_[unit].container : libraries_[unit].path);
      if (!unconfirmed.empty()) outcome.unconfirmed.push_back({outcome.written.back(), unconfirmed});
    } else {
      refused.insert(unit);
      for (std::size_t k = 0; k < libraries.size(); ++k)
        outcome.refused.push_back({libraries_[libraries[k]].path, refusals[k]});
    }
  }
  // A saved rename is the new original; undo reaches back only over the
  // renames still pending. Arrangements stay undoable: the model knows where
  // every patch's bytes are now.
  std::vector<Edit> pending;
  std::size_t pendingDone = 0;
  for (std::size_t k = 0; k < edits_.size(); ++k) {
    const Edit& edit = edits_[k];
    if (!edit.arrangement && !originals_.count(edit.patch)) continue;
    pending.push_back(edit);
    if (k < done_) ++pendingDone;
  }
  edits_ = std::move(pending);
  done_ = pendingDone;
  // A patch edited and edited back differs from nothing: it needs no original.
  for (auto it = originals_.begin(); it != originals_.end();)
    it = differs(it->first) ? std::next(it) : originals_.erase(it);
  relayout(Members());
  return outcome;
}

void CollectionModel::writeLibraryOnImage(const ImagePlace& place, const std::string& path,
                                          const std::vector<std::uint32_t>& chosen) {
  // A library on a floppy is small: read whole, then the image written once.
  std::string bytes;
  try {
    bytes = copyPatches(chosen).records;
  } catch (const Failure& failure) {
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(path) + "\". " + failure.what());
  }
  ImageChange change(place.image, path);
  change.create(place.inside, bytes, path);
  change.commit();
  // The other libraries held on this disk are as they were, in a new image.
  restampImage(place.image);
}

void CollectionModel::writeLibrary(const std::string& path, const std::vector<std::uint32_t>& chosen,
                                   bool replaceExisting) {
  const std::string absolute = NativeFile::absolutePath(path);
  for (const LibraryInfo& library : libraries_) {
    if (!library.path.empty() && NativeFile::sameFile(library.path, path))
      throw SaveError("Cannot save \"" + absolute + "\". It is one of the opened libraries.");
  }
  if (const auto refusal = archiveWriteRefusal(path)) throw SaveError(*refusal);
  if (const auto place = imagePlaceOf(path)) {
    writeLibraryOnImage(*place, path, chosen);
    return;
  }
  FileStamp existing;
  const bool exists = stampOf(path, existing);
  if (exists && !replaceExisting) throw SaveError("Cannot save \"" + absolute + "\". The file exists already.");
  // A block of records at a time: a library of millions of patches never
  // sits whole in memory.
  NewFile created(path);
  constexpr std::size_t kBlockRecords = 4096;
  for (std::size_t first = 0; first < chosen.size(); first += kBlockRecords) {
    const std::size_t count = std::min(kBlockRecords, chosen.size() - first);
    const std::vector<std::uint32_t> block(chosen.begin() + first, chosen.begin() + first + count);
    std::string bytes;
    try {
      bytes = copyPatches(block).records;
    } catch (const Failure& failure) {
      throw SaveError("Cannot save \"" + absolute + "\". " + failure.what());
    }
    created.write(bytes.data(), bytes.size());
  }
  if (exists) {
    LockedFile old(path);
    created.replace(old);
  } else {
    created.create();
  }
}

}  // namespace sonafex
