#!/usr/bin/env bash
# Builds the benchmark corpus in bench/image/corpus/ from pictures that Debian packages ship.
# The packages are downloaded with apt-get (not installed) and unpacked into a cache folder. A few
# files are derived from those pictures with ImageMagick, where no package ships the case (a CMYK
# JPEG, an animated GIF, a TIFF, a 24-megapixel JPEG); SOURCES.txt in the corpus says which.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=$here/.cache
corpus=$here/corpus
mkdir -p "$cache/debs" "$cache/root" "$corpus"
packages=(plasma-workspace-wallpapers gnome-user-docs imagemagick-6-doc gnome-backgrounds tk8.6-doc
          libtk8.6 cmake-data)
(cd "$cache/debs" && for p in "${packages[@]}"; do
   ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download "$p"
 done)
for d in "$cache"/debs/*.deb; do dpkg-deb -x "$d" "$cache/root"; done
r=$cache/root
W=$r/usr/share/wallpapers
sources=$corpus/SOURCES.txt
: >"$sources"
take() {  # take <name> <path inside the unpacked packages> <package>
  cp "$r/$2" "$corpus/$1"
  printf '%-22s %s, %s\n' "$1" "$3" "/$2" >>"$sources"
}
derive() {  # derive <name> <description> <command...>
  local name=$1 what=$2
  shift 2
  "$@"
  printf '%-22s %s\n' "$name" "$what" >>"$sources"
}
# Photographs (JPEG).
take path.jpg usr/share/wallpapers/Path/contents/images/1920x1080.jpg plasma-workspace-wallpapers
take bythewater.jpg usr/share/wallpapers/BytheWater/contents/images/1920x1080.jpg plasma-workspace-wallpapers
take fallenleaf.jpg usr/share/wallpapers/FallenLeaf/contents/images/2560x1440.jpg plasma-workspace-wallpapers
take bluebells.jpg usr/share/doc/imagemagick-6-common/html/images/bluebells_darker.jpg imagemagick-6-doc
derive cmyk.jpg "ColorfulCups/2560x1600.jpg (plasma-workspace-wallpapers) to CMYK by ImageMagick, quality 92" \
  convert "$W/ColorfulCups/contents/images/2560x1600.jpg" -colorspace CMYK -quality 92 "$corpus/cmyk.jpg"
# Screenshots and a logo with alpha (PNG).
take screenshot-tool.png usr/share/help/C/gnome-help/figures/screenshot-tool.png gnome-user-docs
take shell-appts.png usr/share/help/C/gnome-help/figures/shell-appts.png gnome-user-docs
take logo-alpha.png usr/share/doc/imagemagick-6-common/html/images/logo.png imagemagick-6-doc
take wizard.png usr/share/doc/imagemagick-6-common/html/images/wizard.png imagemagick-6-doc
# GIF: still pictures as shipped; animations made from a shipped photo and a shipped GIF.
take earth.gif usr/share/doc/tk8.6-doc/demos/images/earth.gif tk8.6-doc
take tk-logo.gif usr/share/tcltk/tk8.6/images/logoLarge.gif libtk8.6
take cmake-logo.gif usr/share/doc/cmake-data/CMakeLogo.gif cmake-data
derive pan.gif "30-frame pan across BytheWater/1280x800.jpg (plasma-workspace-wallpapers), 320x200, by ImageMagick" \
  bash -c "for i in \$(seq 0 29); do convert '$W/BytheWater/contents/images/1280x800.jpg' -crop 320x200+\$((i*30))+300 +repage miff:-; done | convert -delay 8 -loop 0 miff:- '$corpus/pan.gif'"
derive spin.gif "earth.gif (tk8.6-doc) rolled 10 px per frame, 32 frames, by ImageMagick" \
  bash -c "for i in \$(seq 0 31); do convert '$r/usr/share/doc/tk8.6-doc/demos/images/earth.gif' -roll +\$((i*10))+0 miff:-; done | convert -delay 6 -loop 0 miff:- '$corpus/spin.gif'"
# WebP as shipped, and a photo as a web page would carry it.
take wood.webp usr/share/backgrounds/gnome/wood-l.webp gnome-backgrounds
take adwaita.webp usr/share/backgrounds/gnome/adwaita-l.webp gnome-backgrounds
derive path.webp "Path/1920x1080.jpg (plasma-workspace-wallpapers) by cwebp -q 90" \
  cwebp -quiet -q 90 "$W/Path/contents/images/1920x1080.jpg" -o "$corpus/path.webp"
# TIFF: no package ships one worth measuring; uncompressed, as scanners and cameras write them.
derive eveningglow.tif "EveningGlow/1920x1080 (plasma-workspace-wallpapers), uncompressed RGB TIFF" \
  convert "$(ls "$W"/EveningGlow/contents/images/1920x1080.*)" -depth 8 -compress none "$corpus/eveningglow.tif"
derive shell-appts.tif "shell-appts.png (gnome-user-docs), uncompressed RGB TIFF" \
  convert "$r/usr/share/help/C/gnome-help/figures/shell-appts.png" -depth 8 -compress none "$corpus/shell-appts.tif"
# For the memory measurement only: a 24-megapixel photograph.
mkdir -p "$corpus/memory"
derive memory/24mp.jpg "FallenLeaf/2560x1600.jpg (plasma-workspace-wallpapers) scaled to 6000x4000, quality 92" \
  convert "$W/FallenLeaf/contents/images/2560x1600.jpg" -resize '6000x4000!' -quality 92 "$corpus/memory/24mp.jpg"
echo "corpus ready: $(ls "$corpus" | wc -l) entries in $corpus"
