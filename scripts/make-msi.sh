#!/usr/bin/env bash
# Builds the Windows Installer package of KESP from a folder that holds
# kesp.exe, kesp-cli.exe, README.txt, LICENSE.txt and kesp.ico: wixl makes
# it from data/windows/kesp.wxs, then msibuild adds what wixl cannot write
# (data/windows/tables/): the installer's dialogs, the folder on the user's
# PATH, the same version's replacement, and the removal of an empty
# %LOCALAPPDATA%\Programs.
# Usage: make-msi.sh FOLDER x64|x86 VERSION MSI
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$1" arch="$2" version="$3" msi="$4"
tables="$root/data/windows/tables"
case "$msi" in /*) ;; *) msi="$PWD/$msi" ;; esac

# wixl finds the files by their names in the folder it runs in.
(cd "$folder" && wixl -a "$arch" -D Version="$version" -o "$msi" "$root/data/windows/kesp.wxs")

query() { msibuild "$msi" -q "$1"; }
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' -v name="$1" '$1 == name { print $2 }'; }
upgrade_code="$(property UpgradeCode)"

for table in Environment TextStyle Dialog Control ControlEvent; do
  msibuild "$msi" -i "$tables/$table.idt"
done

# Any KESP of this version or older is replaced, whatever its platform or
# build, so a player has one KESP. Windows Installer compares the first
# three fields of a version only: a fourth field's rebuild is the same
# version, and replaces it too. (wixl writes the row without
# VersionMaxInclusive, 0x200, and a key column cannot be updated.)
query "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
query "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
       VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"

# Uninstalling removes %LOCALAPPDATA%\Programs where it is left empty: the
# install may have made it. A folder of the programs' component is removed
# with it when empty, and only then. (wixl leaves out the folders' actions
# where it writes no such folder.)
query "INSERT INTO \`CreateFolder\` (\`Directory_\`, \`Component_\`) VALUES ('UserProgramsFolder', 'Programs')"
query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveFolders', 3600)"
query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('CreateFolders', 3700)"

# The PATH entry is written and taken away with the programs' component.
query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

# Double-clicked, the package asks first (once the folder is known) and says
# at the end that KESP is installed; removed or run silently (/qn), it
# shows nothing.
query "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('DefaultUIFont', 'KESPText')"
query "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
       VALUES ('WelcomeDialog', 'NOT Installed', 1250)"
query "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
       VALUES ('ExitDialog', 'NOT REMOVE~=\"ALL\"', -1)"
query "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('FatalErrorDialog', -3)"
