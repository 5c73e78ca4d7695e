#pragma once

#include "foundation/ResourceBundle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// Finds the bundles whose resources (string tables, fonts, images) the application loads.
namespace AppResourceLocator {

// The resources compiled into the binary.
inline constexpr char kMainBundlePath[] = ":/";
// The folder name of the installed resources under a share folder.
inline constexpr char kPackageBundleName[] = "corvel";

// In order: the main bundle (":/"), then the installed share folder when one is found; a folder
// already listed is not listed again. Computed once per process, thread-safely; never refreshed.
const QList<ResourceBundle>& bundles();

// The installed share folder: "<executable folder>/../share/corvel", then "corvel" in each XDG data
// folder; the first one that is a directory.
std::optional<QString> findPackageBundle();

// Bundles for the given folders, in order, dropping any whose resolved folder is already listed.
QList<ResourceBundle> uniqueBundles(const QStringList& rootPaths);

} // namespace AppResourceLocator

} // namespace corvel
