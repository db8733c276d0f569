#!/bin/sh
# Remakes the corpus: each source (receipt.md, lists.md) written as RTF by
# pandoc, and (through pandoc's DOCX) by LibreOffice and AbiWord; beside each
# RTF, the text that LibreOffice's own reader gives (UTF-8). LibreOffice
# reads AbiWord's multi-level numbers (\pnprev) as "a.a.", so for those the
# text is LibreOffice's of the DOCX AbiWord read.
# The hand-*.rtf and word-*.rtf files are written by hand, the latter as
# Word on a Taiwanese system writes RTF (no converter writes fonts of other
# code pages or Symbol bullets as bytes); only their texts are remade, but
# for hand-word95-*.rtf (outline levels as Word 6 and 95 number them) and
# hand-soft-*.rtf (soft hyphens, which Word never shows), whose texts are
# written by hand too.
# nested.py writes the nested-list sources: nested-*.fodt, written as RTF by
# LibreOffice and (through LibreOffice's DOCX) AbiWord, and
# hand-nested-*.rtf; AbiWord's texts are again LibreOffice's of the DOCX.
# Needs, on the machine that remakes it only: pandoc abiword
# libreoffice-writer-nogui.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text() {  # text FILE NAME: LibreOffice's text of FILE as NAME.txt
  [ "$(dirname "$1")" = "$work" ] || cp "$1" "$work/"
  soffice --headless --convert-to 'txt:Text (encoded):UTF8' --outdir "$work" "$work/$(basename "$1")" >/dev/null
  mv "$work/$(basename "${1%.*}").txt" "$2.txt"
}
for source in receipt lists; do
  pandoc -s "$source.md" -o "pandoc-$source.rtf"
  pandoc "$source.md" -o "$work/$source.docx"
  soffice --headless --convert-to rtf --outdir "$work" "$work/$source.docx" >/dev/null
  mv "$work/$source.rtf" "libreoffice-$source.rtf"
  abiword --to=rtf -o "abiword-$source.rtf" "$work/$source.docx"
done
python3 nested.py
for source in nested-*.fodt; do
  name=${source%.fodt}
  soffice --headless --convert-to docx --outdir "$work" "$source" >/dev/null
  soffice --headless --convert-to rtf --outdir "$work" "$work/$name.docx" >/dev/null
  mv "$work/$name.rtf" "libreoffice-$name.rtf"
  case "$name" in
    nested-indented) ;;  # AbiWord drops a DOCX list's indents
    *) abiword --to=rtf -o "abiword-$name.rtf" "$work/$name.docx" ;;
  esac
done
for f in *.rtf; do
  case "$f" in
    abiword-lists.rtf) text "$work/lists.docx" abiword-lists ;;
    abiword-nested-*.rtf) name=${f#abiword-} && text "$work/${name%.rtf}.docx" "${f%.rtf}" ;;
    hand-word95-*.rtf | hand-soft-*.rtf) ;;
    *) text "$f" "${f%.rtf}" ;;
  esac
done
cp ./*.rtf ../../../../fuzz/seeds/rtf/
