# tovarin_expose(target folder...)
# Gives `target` and every target that links it the headers of the named
# folders, and nothing else of the tree: sources include from the project
# root ("rt/core/application.h"), so each folder gets a directory of its own
# under build/faces that holds one link, named as the folder, to the folder
# in the sources. A library thus sees the folders of the libraries it links
# and no others, and the build refuses an include of a folder it does not
# link (docs/architecture.md, "How the layout is guarded"). tests/ and tools/
# include from the root itself.
set(TOVARIN_FACES_DIR ${PROJECT_BINARY_DIR}/faces)

function(tovarin_expose target)
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "tovarin_expose(${target}): no folder ${folder} in the sources")
    endif()
    string(REPLACE "/" "_" face ${folder})
    set(link ${TOVARIN_FACES_DIR}/${face}/${folder})
    # Made again at each configure (a link is replaced), so that a moved
    # checkout links its own folder.
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${TOVARIN_FACES_DIR}/${face})
  endforeach()
endfunction()
