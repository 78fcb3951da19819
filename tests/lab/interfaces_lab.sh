# shellcheck shell=bash
# Lab of the interface-list tests (sourced by "lab.sh up --script" or by
# interfaces_test.sh): eight PC interfaces pc0..pc7 on segments taken out of
# order, so that the order of creation differs from the order of the
# addresses, and a ninth interface pc8 that is down.
INTERFACES_LAB_SEGMENTS=(8 3 5 1 7 2 6 4)
for seg in "${INTERFACES_LAB_SEGMENTS[@]}"; do lab_pc_addr "$seg"; done
lab_pc_addr 9
lab_exec pc ip link set pc8 down
