#pragma once
// Confinement of the file paths that plug-in state makes or maps: every path a plug-in is
// handed lies inside its files folder, whatever a stored (possibly imported) state says.
// Pure functions on path text; `folder` is an absolute, clean path.
#include <string>

namespace ambio::platform::lv2 {

// The absolute path a plug-in may use for a path read from its state. Relative paths are
// taken inside the folder; anything that would lead outside keeps only its file name.
std::string confinedAbsolutePath(const std::string& folder, const std::string& statePath);

// What a plug-in's state records for an absolute path: the path relative to the folder, or
// only the file name for a path outside it.
std::string confinedAbstractPath(const std::string& folder, const std::string& absolutePath);

}  // namespace ambio::platform::lv2
