http://127.0.0.1:8080/hall/script/script.gxp
Mon, 01 Jan 2024 00:00:00 GMT
