#!/bin/sh
# Re-takes the pictures of docs/screens/: runs the end-to-end journeys at 100 % and at 200 %
# (QT_SCALE_FACTOR=2), then copies the screens listed below, scaled down by a whole factor to at most
# 640 pixels across (the main window to half or a quarter, a popup at 100 % kept whole),
# into docs/screens/<screen>.png and docs/screens/<screen>@2x.png; optipng squeezes them when installed.
# The full-size pictures of both runs stay in <build>/screens/1x and 2x; --copy-only copies from them
# again without running the journeys.
# Usage: scripts/screens.sh [--copy-only] [build folder]   (default: build, built already)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
run=yes
if [ "${1:-}" = --copy-only ]; then
    run=no
    shift
fi
build=${1:-$root/build}
out=$root/docs/screens
jobs=${SCREENS_JOBS:-3}
work=$build/screens

# screen name, then journey folder and picture name (the NN- number left out)
list='
licence                first_start licence
main_window            readme_first_start home
catalogue              shop catalogue
device_contents        device_contents device_contents
install_wizard         advanced_install install_wizard
install_by_type        advanced_install by_type
advanced_install       advanced_install expanded
advanced_version       advanced_install version_chosen
backup_question        advanced_install backup_question
install_progress       advanced_install progress
install_result         advanced_install result
post_update_steps      install_software post_update_steps
update_result          install_update result
device_lost            install_removal device_lost
device_lost_details    install_removal device_lost_details
no_device              install_removal no_device
removal_wizard         remove_delete wizard_remove
removal_result         remove_delete result
storage_bar_tooltip    remove_delete storage_bar_tooltip
removal_question       remove_delete deleting_question
removal_confirmation   remove_delete warning_question
transfer               transfer map_chosen
transfer_filter        transfer filter_by_type
transfer_done          transfer transfer_done
update_disc            update_disc disc_offered
backup_page            backup_restore backup_listed
backup_wizard          backup_restore wizard_named
backing_up             backup_restore backing_up
restore_question       backup_restore restore_question
settings               settings settings_general
settings_german        settings settings_german
settings_advanced      settings settings_advanced_german
settings_folder        settings settings_folder
language_menu          settings language_menu
folder_dialog          settings folder_dialog
folder_moved           settings folder_moved
quit_question          close_questions quit_question
close_backup_question  orderly_end_backup_caption question
vehicle_number         vehicle_number confirm
vehicle_refused        vehicle_number refused
expired_content        readme_second_start expired
expired_deleted        expired_content device_contents_after
import_popup           drop_import import_popup
import_battery         drop_import import_battery
import_done            drop_import import_done
about                  typed_commands about
version                typed_commands version
error_report           typed_commands error_report
status_history         typed_commands history
contact_form           shop_contact contact_form
issue_report           shop_contact issue_report
shop_purchase          shop_purchase purchase
home_offline           offline home_offline
log_upload             log_upload question
write_protected        write_protected write_protected
incompatible_device    incompatible_device incompatible
grid_columns           grid_columns widened_and_sorted
'

take() { # scale folder
    rm -rf "$build/screenshots/e2e"
    # A failed journey still leaves its pictures; the run goes on to copy what was taken.
    QT_SCALE_FACTOR=$1 ctest --test-dir "$build" -L e2e -j "$jobs" --output-on-failure || true
    rm -rf "$2"
    mkdir -p "$2"
    cp -r "$build/screenshots/e2e/." "$2/"
}

if [ "$run" = yes ]; then
    take 1 "$work/1x"
    take 2 "$work/2x"
fi

mkdir -p "$out"
echo "$list" | while read -r screen journey picture; do
    [ -n "$screen" ] || continue
    for scale in 1x 2x; do
        found=$(ls "$work/$scale/$journey/"[0-9][0-9]-"$picture".png 2>/dev/null | head -n 1 || true)
        if [ -z "$found" ]; then
            echo "screens: no picture $journey/$picture at $scale" >&2
            continue
        fi
        suffix=
        [ "$scale" = 2x ] && suffix=@2x
        python3 "$root/scripts/png_shrink.py" "$found" "$out/$screen$suffix.png" fit:640
    done
done

if command -v optipng >/dev/null 2>&1; then
    optipng -quiet -o2 "$out"/*.png
fi
echo "screens: pictures in $out"
