module benchreference

go 1.19
