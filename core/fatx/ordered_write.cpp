// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fatx/ordered_write.h"

#include <algorithm>

namespace kallowen {

// The bytes go straight to the medium with no copy kept; data_ only tells Commit to flush them
// before any table sector that refers to them goes out. It is set even when the write fails.
Outcome FatxOrderedWrite::Data(std::uint32_t firstCluster, std::span<const std::uint8_t> bytes) {
  data_ = true;
  return medium_.WriteAt(geometry_.ClusterOffset(firstCluster), bytes);
}

void FatxOrderedWrite::NewChain(const std::vector<std::uint32_t>& chain) {
  // An empty chain leaves chains_ alone, so it causes no table write or flush.
  if (chain.empty()) return;
  table_.SetChain(chain);
  chains_ = true;
}

void FatxOrderedWrite::Relink(std::uint32_t cluster, std::uint32_t next) { relinks_.emplace_back(cluster, next); }

void FatxOrderedWrite::Directory(std::uint64_t offset, std::span<const std::uint8_t> piece) {
  std::vector<Piece>& group = directory_.back();
  // Only the last group is searched: a piece staged again after SeparateDirectoryWrites joins the
  // new group, and both versions are written in order.
  const auto same = std::find_if(group.begin(), group.end(), [&](const Piece& p) { return p.offset == offset; });
  if (same != group.end()) {
    same->bytes.assign(piece.begin(), piece.end());
  } else {
    group.push_back({offset, std::vector<std::uint8_t>(piece.begin(), piece.end())});
  }
}

void FatxOrderedWrite::SeparateDirectoryWrites() {
  if (!directory_.back().empty()) directory_.emplace_back();
}

void FatxOrderedWrite::Free(const std::vector<std::uint32_t>& clusters) {
  freed_.insert(freed_.end(), clusters.begin(), clusters.end());
}

Outcome FatxOrderedWrite::WriteTable() {
  if (Outcome outcome = table_.WriteBack(medium_); !outcome.ok()) return outcome;
  return medium_.Flush();
}

Outcome FatxOrderedWrite::Commit() {
  const bool data = std::exchange(data_, false);
  const bool chains = std::exchange(chains_, false);
  const auto relinks = std::exchange(relinks_, {});
  const auto directory = std::exchange(directory_, std::vector<std::vector<Piece>>(1));
  const auto freed = std::exchange(freed_, {});

  // The data needs no flush of its own: the table step's flush follows it, and
  // only after that flush does any entry reach the data. A device that puts
  // the new chains down before the data leaves clusters nothing reaches, as
  // any cut before the directory step does. Data with no chain (none of the
  // changes stages that) is flushed alone, so it is down before any later step.
  if (data && !chains) {
    if (Outcome outcome = medium_.Flush(); !outcome.ok()) return outcome;
  }
  if (chains) {
    if (Outcome outcome = WriteTable(); !outcome.ok()) return outcome;
  }
  if (!relinks.empty()) {
    for (const auto& [cluster, next] : relinks) table_.Set(cluster, next);
    if (Outcome outcome = WriteTable(); !outcome.ok()) return outcome;
  }
  for (const std::vector<Piece>& group : directory) {
    if (group.empty()) continue;
    for (const Piece& piece : group) {
      if (Outcome outcome = medium_.WriteAt(piece.offset, piece.bytes); !outcome.ok()) return outcome;
    }
    if (Outcome outcome = medium_.Flush(); !outcome.ok()) return outcome;
  }
  if (!freed.empty()) {
    for (const std::uint32_t cluster : freed) table_.Set(cluster, table_.Values().free);
    if (Outcome outcome = WriteTable(); !outcome.ok()) return outcome;
  }
  return Outcome::Success();
}

}  // namespace kallowen
