# Windows' version information (product, version, company and what the
# program is, as its file properties show them) for the programs, and the
# same texts for the installer.
set(TRIMWISE_PRODUCT "Trimwise")
set(TRIMWISE_COMPANY "Tanager")

# Gives the program target its version resource, with inDescription as its
# file description.
function(trimwise_version_info target inDescription)
  set(TRIMWISE_PROGRAM ${target})
  set(TRIMWISE_FILE_DESCRIPTION "${inDescription}")
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
