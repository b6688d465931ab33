#!/usr/bin/env bash
# Makes build-windows/Quenmori-<version>-setup.exe: the Windows build (made
# first by build.sh), the Qt and other libraries it loads, Qt's platform and
# style plugins and Chinese translations, the shared files every clinic
# folder starts from and the icon, in one NSIS installer
# (packaging/windows/quenmori.nsi).
# QUENMORI_WINDOWS_BUILD_DIR chooses another build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
source="$PWD"

need=()
for p in nsis librsvg2-bin icoutils binutils-mingw-w64-x86-64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

prefix="$("$here/dependencies.sh")"
"$here/build.sh" quenmori quenmori-admin quenmori-xls-reader
dir="$(cd "${QUENMORI_WINDOWS_BUILD_DIR:-build-windows}" && pwd)"
version="$(sed -n 's/^project(Quenmori VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
stage="$dir/package-stage"
rm -rf "$stage"
mkdir -p "$stage/bin"

# The .xls reader runs beside the programs that start it.
cp "$dir/bin/quenmori.exe" "$dir/bin/quenmori-admin.exe" "$dir/bin/quenmori-xls-reader.exe" "$stage/bin/"
# The window modules and the shared files keep the places they have beside
# bin/ in the build, which is where the program looks for them.
for sub in lib share; do
  if [ -d "$dir/$sub" ]; then cp -r "$dir/$sub" "$stage/"; fi
done
find "$stage" -name '*.dll.a' -delete

# Qt's plugins and translations beside the executables; qt.conf says so.
qwindows="$(find "$prefix" -path '*/platforms/qwindows.dll' | head -n1)"
qt_plugins="$(dirname "$(dirname "$qwindows")")"
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll imageformats/qico.dll \
  imageformats/qgif.dll imageformats/qsvg.dll; do
  if [ -f "$qt_plugins/$plugin" ]; then
    mkdir -p "$stage/bin/plugins/$(dirname "$plugin")"
    cp "$qt_plugins/$plugin" "$stage/bin/plugins/$plugin"
  fi
done
mkdir -p "$stage/bin/translations"
qm_file="$(find "$prefix" -name 'qtbase_zh_CN.qm' | head -n1)"
[ -n "$qm_file" ] || qm_file=/usr/share/qt6/translations/qtbase_zh_CN.qm
cp "$qm_file" "$stage/bin/translations/"
printf '[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n' >"$stage/bin/qt.conf"

# Every library the executables, modules and plugins load, found in the
# dependency prefix or the cross compiler's runtime; the rest is Windows' own.
search=("$prefix/bin" "$prefix/lib")
search+=("$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")")
search+=(/usr/x86_64-w64-mingw32/lib)
declare -A seen=()
queue=()
# The libraries the program loads only when first used (the server's client,
# the workbook readers and writer) appear in no import table: named here.
for lib in libpq.dll libfreexl-1.dll libminizip-1.dll libxlsxwriter.dll; do
  cp "$prefix/bin/$lib" "$stage/bin/"
done
while IFS= read -r f; do queue+=("$f"); done < <(find "$stage" -name '*.exe' -o -name '*.dll')
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while IFS= read -r name; do
    key="${name,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${search[@]}"; do
      found="$(find "$d" -maxdepth 1 -iname "$name" 2>/dev/null | head -n1)"
      if [ -n "$found" ]; then
        cp "$found" "$stage/bin/"
        queue+=("$stage/bin/$(basename "$found")")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

# The icon, drawn from the package's picture at the sizes Windows asks for.
icons="$dir/package-icons"
rm -rf "$icons"
mkdir -p "$icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$source/packaging/quenmori.svg" -o "$icons/$size.png"
done
icotool -c -o "$stage/quenmori.ico" "$icons"/*.png

# What the installer puts in place, and the uninstaller removes: these files
# only, never a folder as a whole.
files="$dir/package-files.nsh"
unfiles="$dir/package-unfiles.nsh"
: >"$files"
: >"$unfiles"
while IFS= read -r sub; do
  win="${sub//\//\\}"
  echo "SetOutPath \"\$INSTDIR${win:+\\$win}\"" >>"$files"
  while IFS= read -r f; do
    echo "File \"$stage/${sub:+$sub/}$f\"" >>"$files"
    echo "Delete \"\$INSTDIR${win:+\\$win}\\$f\"" >>"$unfiles"
  done < <(cd "$stage/${sub:-.}" && find . -maxdepth 1 -type f | sed 's|^\./||' | sort)
done < <(cd "$stage" && find . -type d | sed 's|^\.||; s|^/||' | sort)
echo "SetOutPath \"\$INSTDIR\"" >>"$files"
while IFS= read -r sub; do
  echo "RMDir \"\$INSTDIR\\${sub//\//\\}\"" >>"$unfiles"
done < <(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r)

# A Windows that is not Chinese gets the English pages, and its dialog font
# may have no Chinese characters: the installer's name and the English strings
# keep to Latin letters (the shortcuts keep their Chinese names, the same in
# either language, so the uninstaller finds them).
nsi="$source/packaging/windows/quenmori.nsi"
if LC_ALL=C.UTF-8 grep -nP '^(Name|LangString (?!QM_DESK |QM_COMPANION )\w+ \$\{LANG_ENGLISH\}) .*[\x{3000}-\x{9fff}\x{ff00}-\x{ffef}]' "$nsi" >&2; then
  echo "package.sh: the English installer text above has Chinese characters" >&2
  exit 1
fi

out="$dir/Quenmori-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" -DFILES="$files" \
  -DUNFILES="$unfiles" "$nsi"
echo "$out ($(du -h "$out" | cut -f1))"
