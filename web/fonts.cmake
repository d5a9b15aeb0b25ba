# The console fonts the VGA picture is drawn with, as Debian ships them: console-data's default8x16
# (a glyph for every byte of code page 437) for the 16-line cells, console-setup-linux's Uni2-VGA8
# for the 8-line cells of 43 and 50 rows. Included by the web build and by the picture tool.
find_file(QUOR_FONT_16 default8x16.psf.gz PATHS /usr/share/consolefonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(QUOR_FONT_8 Uni2-VGA8.psf.gz PATHS /usr/share/consolefonts NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# quor_font_table(OUTPUT COMMAND...): OUTPUT, the font table source, made at build time by the
# command (the font_table program, or node and its script) from the two fonts, uncompressed.
function(quor_font_table output)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/fonts)
  add_custom_command(
    OUTPUT ${folder}/font16.psf ${folder}/font8.psf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh -c "gzip -dc \"$1\" > \"$2\"" sh ${QUOR_FONT_16} ${folder}/font16.psf
    COMMAND sh -c "gzip -dc \"$1\" > \"$2\"" sh ${QUOR_FONT_8} ${folder}/font8.psf
    DEPENDS ${QUOR_FONT_16} ${QUOR_FONT_8}
    VERBATIM)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ARGN} ${folder}/font16.psf ${folder}/font8.psf ${output}
    DEPENDS ${folder}/font16.psf ${folder}/font8.psf font_table
    VERBATIM)
endfunction()
