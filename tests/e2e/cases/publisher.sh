# The publisher's own file: a self-extractor made with --icon and version strings
# carries a version resource that Windows' own API reads (verinfo.exe), and still
# extracts as before.

# Extracts in/ (a.txt, sub/b.txt) through the main dialog of EXE, titled CAPTION.
extract_tree() {  # EXE CAPTION
    sfx_run "$1" <<EOF
wait "$2" 30 with 301
expect-list 301 "a.txt" "sub/" "sub/b.txt"
click IDOK
msgbox "Finished." 30
answer IDOK
EOF
    expect_file out/a.txt "alpha"
    expect_file out/sub/b.txt "beta"
}

publisher_version_and_icon() {
    put_file in/a.txt "alpha"
    put_file in/sub/b.txt "beta"
    # A round icon with transparent corners, in three sizes of 32-bit colour.
    convert -size 64x64 radial-gradient:yellow-purple -alpha set -channel A \
        -fx 'hypot(i-32,j-32)<28?1:0' \( +clone -resize 32x32 \) \( -clone 0 -resize 16x16 \) \
        app.ico 2>/dev/null || { fail "convert could not make an icon"; return; }
    sfx_make product.exe --caption "Publisher" --dir "$CASE_WIN\\out" --icon app.ico \
        --version-string "ProductName=Acme Widget" --version-string "CompanyName=Acme Ltd" \
        --file-version 2.3.4.5 --product-version 2.3.0.0 -C in . || return
    wine_run "$E2E_WIN32/verinfo.exe" product.exe ProductName CompanyName ProductVersion \
        | tr -d '\r' >verinfo.txt
    printf '%s\n' "ProductName=Acme Widget" "CompanyName=Acme Ltd" "ProductVersion=2.3.0.0" \
        "FileVersion=2.3.4.5" | cmp -s - verinfo.txt ||
        fail "the version API read: $(paste -sd '|' verinfo.txt)"
    extract_tree product.exe "Publisher"
}
scenario publisher-version-and-icon publisher_version_and_icon

# The grown layout: a whole icon with a 256 px PNG image makes the image larger than
# the stub; the header follows it, where the slot says. Complete, it extracts; cut,
# it is refused.
publisher_grown_icon() {
    put_file in/a.txt "alpha"
    convert -size 256x256 xc:none -fill purple -draw 'circle 128,128 128,16' \
        \( -clone 0 -resize 48x48 \) \( -clone 0 -resize 32x32 \) \( -clone 0 -resize 16x16 \) \
        full.ico 2>/dev/null || { fail "convert could not make an icon"; return; }
    sfx_make grown.exe --caption "Grown" --dir "$CASE_WIN\\out" --icon full.ico -C in . || return
    "$E2E_MKSFX" --info grown.exe >info.txt
    grep -q "^layout  *grown" info.txt && grep -q "^icon  *256x256 PNG, 48x48" info.txt ||
        fail "--info: $(grep -e ^layout -e ^icon info.txt | paste -sd '|')"
    cp grown.exe cut.exe
    cut_file cut.exe $(($(stat -c %s grown.exe) - 10))
    sfx_run grown.exe <<'EOF'
wait "Grown" 30 with 301
click IDOK
msgbox "Finished." 30
answer IDOK
EOF
    expect_file out/a.txt "alpha"
    sfx_run cut.exe <<'EOF'
msgbox "Error.." 30
expect-msgbox "Incorrect file size, please try to download this file again." error OK
answer IDOK
EOF
}
scenario publisher-grown-icon publisher_grown_icon

# --codepage utf-8: the names stay UTF-8 and the manifest sets activeCodePage UTF-8,
# so the stub shows and creates them as named whatever the ANSI code page.
publisher_utf8_names() {
    export LANG=C.UTF-8 LC_ALL=
    put_file "in/Привет.txt" "privet"
    put_file "in/日本語/表.txt" "hyou"
    put_file "in/café.txt" "café"
    sfx_make utf8.exe --caption "Названия" --dir "$CASE_WIN\\out" --codepage utf-8 -C in . || return
    sfx_run utf8.exe <<'EOF'
wait "Названия" 30 with 301
click IDOK
msgbox "Finished." 30
answer IDOK
EOF
    expect_file "out/Привет.txt" "privet"
    expect_file "out/日本語/表.txt" "hyou"
    expect_file "out/café.txt" "café"
}
scenario publisher-utf8-names publisher_utf8_names

# --visual-styles and --dpi-aware: Common Controls 6 and a DPI-aware process; the
# dialog still works as before.
publisher_styles_dpi() {
    put_file in/a.txt "alpha"
    put_file in/sub/b.txt "beta"
    sfx_make styled.exe --caption "Styled" --dir "$CASE_WIN\\out" --select-files --visual-styles --dpi-aware \
        -C in . || return
    extract_tree styled.exe "Styled"
}
scenario publisher-styles-dpi publisher_styles_dpi
